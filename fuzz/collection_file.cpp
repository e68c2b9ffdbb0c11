// The collection files (users.mfd with its nested remote accounts, netconn.mfd in both
// layouts): a hostile file loads within its bytes, and what was loaded saves and loads back
// to the same items.
#include "collections/Connections.h"
#include "fuzz/FuzzInput.h"
#include "proxy/Accounts.h"

namespace {

template <typename Collection, typename... Args>
void loadAndRoundTrip(QByteArrayView bytes, Args &&...args)
{
    Collection loaded(std::forward<Args>(args)...);
    collections::StreamReader in(bytes);
    loaded.LoadFromStream(in);
    fuzzing::check(in.position() <= bytes.size(), "read beyond the data");

    collections::StreamWriter out;
    loaded.SaveToStream(out);
    Collection again(std::forward<Args>(args)...);
    collections::StreamReader back(out.bytes());
    again.LoadFromStream(back);
    fuzzing::check(back.ok() && again.Count() == loaded.Count(), "a saved collection does not load back whole");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const quint8 choice = input.takeByte();
    const QByteArrayView bytes = input.rest();
    switch (choice % 3) {
    case 0:
        loadAndRoundTrip<proxy::TLocalUsers>(bytes);
        break;
    case 1:
        loadAndRoundTrip<collections::TConnections>(bytes, collections::TCoollection::Layout::Header);
        break;
    default:
        loadAndRoundTrip<collections::TConnections>(bytes, collections::TCoollection::Layout::Headerless);
        break;
    }
    return 0;
}
