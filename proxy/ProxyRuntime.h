#pragma once

#include "filter/Filter.h"
#include "filter/FilterTables.h"
#include "filter/ProxyFilter.h"
#include "proxy/Logger.h"
#include "proxy/MailCollector.h"
#include "proxy/Pop3Server.h"
#include "proxy/ProxyData.h"
#include "proxy/ProxySettings.h"
#include "platform/os/NamedLock.h"

#include <QString>
#include <functional>
#include <memory>

namespace proxy {

// The proxy's program-wide objects, started and ended in one fixed order, for the headless
// program and for the window program alike.
//
// Start: the filter tables and the filter object, the collections, the logger; then the
// settings file, the POP3 server, the collector (started unless another program collects
// the mail of the data folder), the server's binding and its
// activation (with the STLS certificate and key read and checked before). End: the server goes first (closing every POP3 connection), then the
// collector is stopped and awaited, then the collections and the filter tables are saved.
class ProxyRuntime {
public:
    // echoLog: the log records also go to stderr (the headless program's console).
    explicit ProxyRuntime(const QString &dataDir, bool echoLog = false);
    ~ProxyRuntime();

    // Runs the start order. A server that cannot listen throws Pop3ServerError after every
    // other step has been taken: the proxy can run on without its POP3 server.
    void start();
    // Runs the end order; safe to call twice. A file that cannot be saved is logged and told
    // on stderr, and the others are saved still.
    void shutdown();

    // Applies new options: writes them, gives the collector its interval and rebinds the
    // server when its interface or port changed or it is not listening (throws
    // Pop3ServerError when it cannot listen; the values stay saved). An unchanged binding
    // keeps the connected mail clients.
    void applySettings(const ProxySettings &settings);

    TLogger &logger() { return *m_logger; }
    ProxyData &data() { return m_data; }
    const ProxySettings &settings() const { return m_settings; }
    TPOP3Server *server() { return m_server.get(); }
    // None while another program collects the mail of the data folder.
    TMailCollector *collector() { return m_collector.get(); }

private:
    Pop3ServerSettings serverSettings(const ProxySettings &settings) const;
    void loadTlsIdentity();
    void startCollector();
    void bindAndActivate();
    void logUnreadablePasswords();
    void saveAtExit(const std::function<void()> &save);

    QString m_dataDir;
    filter::FilterTables m_tables;
    std::unique_ptr<filter::TFilter> m_filter;
    std::unique_ptr<filter::ProxyFilter> m_proxyFilter;
    ProxyData m_data;
    std::unique_ptr<TLogger> m_logger;
    ProxySettings m_settings;
    // Read once at start: the options dialog does not change it.
    Pop3TlsIdentity m_tls;
    std::unique_ptr<TPOP3Server> m_server;
    // Held while this program's collector runs: one collector per data folder.
    std::unique_ptr<os::NamedLock> m_collectorLock;
    std::unique_ptr<TMailCollector> m_collector;
    bool m_echoLog = false;
    bool m_started = false;
};

} // namespace proxy
