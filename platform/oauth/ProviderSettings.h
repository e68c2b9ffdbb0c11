#pragma once

#include "platform/oauth/Provider.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace oauth {

// The providers of "oauth2.ini" in the data folder, one section per provider:
//   [Google]
//   AuthorizationUrl=https://...   TokenUrl=https://...   ClientId=...
//   ClientSecret=<protected form>  Scopes=<blank-separated>  RedirectPort=0
//   AuthorizationParameters=access_type=offline&prompt=consent
// The presets are always there; a section of a preset's name changes its values.
namespace providerSettings {

inline constexpr const char *FileName = "oauth2.ini";

// Reads the file of the data folder (a missing file gives the presets). A bad value falls
// back to the preset's (or the empty) value with a warning naming the key and the range in
// `warnings`; a provider of its own without a valid endpoint is left out with a warning.
// A client secret that does not decrypt is left empty with a warning.
QList<Provider> load(const QString &dataFolder, QStringList *warnings = nullptr);

// Writes every provider, the client secret in its protected form. Throws std::runtime_error
// naming the file when it cannot be written, secrets::SecretError when the key cannot be made.
void save(const QString &dataFolder, const QList<Provider> &providers);

// The provider of that name (case-insensitive) among providers, or nullptr.
const Provider *find(const QList<Provider> &providers, const QString &name);

} // namespace providerSettings

} // namespace oauth
