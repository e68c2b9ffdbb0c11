#pragma once

#include <QStringList>

namespace bench {

inline constexpr int DefaultCorpusSize = 240;
inline constexpr quint64 DefaultCorpusSeed = 20240611;

// Message headers as the classifiers receive them: each line followed by CR LF, folded
// lines kept. About four in ten are spam; the same count and seed give the same headers.
QStringList headerCorpus(int count = DefaultCorpusSize, quint64 seed = DefaultCorpusSeed);

} // namespace bench
