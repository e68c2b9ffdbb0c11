/*
 * Initialises GMime once per process and builds the decoding options, which each caller owns and
 * frees.
 */
#include "platform/mime/GMimeSupport.h"

#include <mutex>

namespace mime {

void initGMimeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

ParserOptions makeDecodeOptions()
{
    initGMimeOnce();
    ParserOptions options(g_mime_parser_options_new());
    // The null entry ends the list of fallback charsets.
    const char *fallbackCharsets[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(options.get(), fallbackCharsets);
    g_mime_parser_options_set_rfc2047_compliance_mode(options.get(), GMIME_RFC_COMPLIANCE_LOOSE);
    return options;
}

} // namespace mime
