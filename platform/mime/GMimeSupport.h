#pragma once

// GMime handles shared by this folder's files. Include only from .cpp files of platform/mime:
// glib's headers clash with Qt's keywords.

#include <gmime/gmime.h>

#include <memory>

namespace mime {

// Initialises GMime on first use, once for the process.
void initGMimeOnce();

struct ParserOptionsDeleter {
    void operator()(GMimeParserOptions *options) const { g_mime_parser_options_free(options); }
};
using ParserOptions = std::unique_ptr<GMimeParserOptions, ParserOptionsDeleter>;

struct GFreeDeleter {
    void operator()(char *text) const { g_free(text); }
};
using GMimeText = std::unique_ptr<char, GFreeDeleter>;

// Options for decoding what mailers really send: raw 8-bit bytes outside encoded words are
// tried as UTF-8 first, and bytes that are not valid UTF-8 are taken as Windows-1252, which
// gives every byte a character; encoded words that touch other text are decoded too.
ParserOptions makeDecodeOptions();

} // namespace mime
