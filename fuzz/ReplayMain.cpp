// The driver of the fuzz targets in the ordinary build (any compiler, no libFuzzer): runs the
// target over every file of its seed folders, then over mutations of them for a while. It
// finds far less than libFuzzer, which scripts/fuzz.sh runs with coverage and sanitizers, but
// it makes the test suite fail when a target no longer builds, crashes on its seeds or on a
// nearby input. An input that ends the process is written to a file first, to reproduce with.
//
// usage: fuzz_NAME [--seconds S] [--runs N] [--seed N] FOLDER_OR_FILE...
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// The input under test, for the signal handler: it may only call what is safe there.
const QByteArray *g_current = nullptr;
char g_crashFile[256] = "fuzz-crash-input";

void writeCurrentInput(int signalNumber)
{
    if (g_current) {
        const int fd = ::open(g_crashFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            const ssize_t written = ::write(fd, g_current->constData(), size_t(g_current->size()));
            (void)written;
            ::close(fd);
        }
        static const char note[] = "\nfuzz: the input that failed is in ./";
        ssize_t shown = ::write(2, note, sizeof note - 1);
        shown = ::write(2, g_crashFile, std::strlen(g_crashFile));
        shown = ::write(2, "\n", 1);
        (void)shown;
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void run(const QByteArray &input)
{
    g_current = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
    g_current = nullptr;
}

QList<QByteArray> readSeeds(const QStringList &paths)
{
    QList<QByteArray> seeds;
    for (const QString &path : paths) {
        QStringList files;
        if (QFileInfo(path).isDir()) {
            const QDir dir(path);
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
                files << dir.filePath(name);
        } else {
            files << path;
        }
        for (const QString &file : files) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "fuzz: cannot read %s\n", qPrintable(file));
                std::exit(2);
            }
            seeds << f.readAll();
        }
    }
    return seeds;
}

// A few mutations of the kinds that find parser faults: bytes changed, inserted, removed,
// repeated, and pieces of two inputs joined.
QByteArray mutate(const QList<QByteArray> &seeds, std::mt19937 &rng)
{
    auto below = [&rng](qsizetype bound) {
        return bound <= 0 ? qsizetype(0) : qsizetype(std::uniform_int_distribution<qsizetype>(0, bound - 1)(rng));
    };
    static const char interesting[] = {'\0', '\r', '\n', '.', ' ', '=', '?', '"', '\\', ':', '[', ']',
                                       '{', '}', '\x7f', '\xff', '-', '+', '9', ';', '%', '$', '\x07'};
    QByteArray data = seeds.at(below(seeds.size()));
    const int steps = 1 + int(below(8));
    for (int step = 0; step < steps; ++step) {
        const qsizetype at = below(data.size() + 1);
        switch (below(7)) {
        case 0:
            if (!data.isEmpty())
                data[below(data.size())] = char(below(256));
            break;
        case 1:
            data.insert(at, interesting[below(sizeof interesting)]);
            break;
        case 2:
            data.remove(at, below(16));
            break;
        case 3: {
            const QByteArray piece = data.mid(below(data.size()), below(64));
            data.insert(at, piece.repeated(int(1 + below(64))));
            break;
        }
        case 4: {
            const QByteArray &other = seeds.at(below(seeds.size()));
            data = data.left(at) + other.mid(below(other.size()));
            break;
        }
        case 5:
            if (!data.isEmpty())
                data[below(data.size())] ^= char(1 << below(8));
            break;
        default:
            data.insert(at, QByteArray::number(qint64(below(3)) == 0 ? -1 : (qint64(1) << below(63))));
            break;
        }
    }
    return data;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 2;
    long long maxRuns = -1;
    unsigned seed = 1;
    QStringList paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--seconds" || arg == "--runs" || arg == "--seed") && i + 1 < argc) {
            const char *value = argv[++i];
            if (arg == "--seconds")
                seconds = std::atof(value);
            else if (arg == "--runs")
                maxRuns = std::atoll(value);
            else
                seed = unsigned(std::strtoul(value, nullptr, 10));
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "usage: %s [--seconds S] [--runs N] [--seed N] FOLDER_OR_FILE...\n", argv[0]);
            return 2;
        } else {
            paths << QString::fromLocal8Bit(argv[i]);
        }
    }
    std::snprintf(g_crashFile, sizeof g_crashFile, "crash-%s",
                  qPrintable(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()));
    for (int signalNumber : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL})
        std::signal(signalNumber, writeCurrentInput);

    QList<QByteArray> seeds = readSeeds(paths);
    for (const QByteArray &input : seeds)
        run(input);
    if (seeds.isEmpty())
        seeds << QByteArray();

    std::mt19937 rng(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long long runs = 0;
    while ((maxRuns < 0 || runs < maxRuns) && std::chrono::steady_clock::now() < end) {
        run(mutate(seeds, rng));
        ++runs;
    }
    std::printf("fuzz: %lld seeds and %lld mutations ran without a fault\n", qlonglong(seeds.size()), runs);
    return 0;
}
