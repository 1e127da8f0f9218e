/*
 * Measures how long the pin store takes to save, encode and load 10, 100 and 1000 notes, and sets
 * saving against a bare write, fsync and rename of the same bytes. main() points the store at a
 * temporary folder, registers four benchmarks for each count and runs them through
 * CollectingReporter, which keeps the wall times that the closing ratios are computed from. The
 * benchmarks of one count share the records cached by recordsFor(), so their figures describe the
 * same data.
 */
#include "base/Uuid.h"
#include "store/PinStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// main() asks for the medians at 100 by that literal, so without 100 in this list the closing goal
// line is not printed.
constexpr int recordCounts[] = {10, 100, 1000};
// A lower bound for each note's text, counted in UTF-8 bytes and not in QString's UTF-16 units.
constexpr qsizetype noteBytes = 1024;

// Mixed scripts, paths and quotes, so escaping and UTF-8 conversion cost what they do for real
// notes rather than for plain ASCII.
QString noteText(std::mt19937& random) {
    static const QString pieces[] = {
        QStringLiteral("Meeting moved to 2024/03/18, room 4/B. "),
        QStringLiteral("Steps: https://example.org/docs/setup/linux#build "),
        QStringLiteral("Grüße aus München, Straße 12 / 3. OG. "),
        QStringLiteral("東京の会議室は 4/F です。"),
        QStringLiteral("Отчёт: ~/Documents/отчёт/итог.pdf "),
        QStringLiteral("Use \"C:\\Users\\me\\notes.txt\" on the other machine.\n"),
        QStringLiteral("✓ done 🙂 ½ cup of sugar at 180 °C.\t"),
        QStringLiteral("grep -r 'TODO' src/ | wc -l "),
    };
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    QString text;
    qsizetype bytes = 0;
    // Whole pieces are added until the limit is reached, so a text ends at 1024 bytes or
    // overshoots by less than one piece.
    while (bytes < noteBytes) {
        const QString& piece = pieces[pick(random)];
        text += piece;
        bytes += piece.toUtf8().size();
    }
    return text;
}

// Half-point frames across a two-screen desktop, as dragging and resizing leave them.
PinRecord noteRecord(std::mt19937& random) {
    // Doubling, rounding and halving snaps to steps of 0.5: 100.3 becomes 200.6, then 201, then
    // 100.5.
    const auto halfPoints = [&](double low, double high) {
        return std::round(std::uniform_real_distribution<double>(low, high)(random) * 2) / 2;
    };
    PinRecord record;
    record.id = Uuid::newString();
    record.kind = Kind::note;
    record.frame = QRectF(halfPoints(-1920, 3840), halfPoints(0, 2160), halfPoints(80, 1200),
                          halfPoints(60, 900));
    record.alpha =
        std::round(std::uniform_real_distribution<double>(0.15, 1.0)(random) * 100) / 100;
    record.text = noteText(random);
    return record;
}

// Builds the records for a count once and hands out the same ones afterwards, because the library
// may call a benchmark function several times while it settles the iteration count. The reference
// stays valid when other counts are added, since std::map does not move its nodes.
const std::vector<PinRecord>& recordsFor(int count) {
    static std::map<int, std::vector<PinRecord>> cache;
    auto [found, inserted] = cache.try_emplace(count);
    if (inserted) {
        // Seeding with the count makes frames, alphas and texts repeat from run to run; the ids
        // come from Uuid and not from this generator.
        std::mt19937 random(static_cast<unsigned>(count));
        std::generate_n(std::back_inserter(found->second), count,
                        [&] { return noteRecord(random); });
    }
    return found->second;
}

// write() may take only part of the buffer, so the loop goes on from where it stopped: after 4096
// of 10000 bytes, 5904 are left. An interrupted call is repeated, and an empty buffer succeeds
// without a call. On failure errno still holds the cause.
bool writeFully(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

void saveBench(benchmark::State& state) {
    const std::vector<PinRecord>& records = recordsFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // save() answers something that tests true when it fails. SkipWithError() does not leave
        // the loop by itself, hence the break.
        if (PinStore::save(records)) {
            state.SkipWithError("the index could not be written");
            break;
        }
    }
    // The encoding here runs after the timed loop and only supplies the size of one save.
    state.SetBytesProcessed(state.iterations() * PinStore::encode(records)->size());
}

// The least any durable replacement can cost: the same bytes, written, flushed and renamed.
void floorBench(benchmark::State& state) {
    const QByteArray bytes = *PinStore::encode(recordsFor(static_cast<int>(state.range(0))));
    const QByteArray target = QFile::encodeName(PinStore::folder() + QStringLiteral("/floor.json"));
    // The temporary lies in the target's own folder, so the rename stays within one file system
    // and replaces the target in one step.
    const QByteArray temporary = target + ".tmp";
    for (auto _ : state) {
        const int fd =
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The chain stops at the first failure, yet the descriptor is closed below whenever it was
        // opened; a failed close also counts as a failure and prevents the rename.
        bool ok = fd >= 0 && writeFully(fd, bytes) && ::fsync(fd) == 0;
        if (fd >= 0)
            ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
        if (!ok) {
            state.SkipWithError(std::strerror(errno));
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The CPU share of save(), to tell how much of any gap to the floor is encoding.
void encodeBench(benchmark::State& state) {
    const std::vector<PinRecord>& records = recordsFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::optional<QByteArray> bytes = PinStore::encode(records);
        // Keeps the optimizer from dropping an encoding whose result nobody reads.
        benchmark::DoNotOptimize(bytes);
    }
}

void loadBench(benchmark::State& state) {
    const std::vector<PinRecord>& records = recordsFor(static_cast<int>(state.range(0)));
    // Writes an index with exactly this count before timing starts, as the one on disk may come
    // from another benchmark or not exist yet.
    if (PinStore::save(records)) {
        state.SkipWithError("the index could not be written");
        return;
    }
    // Holds the size of the last load only; it is compared after the loop, so the check costs no
    // measured time.
    std::size_t loaded = 0;
    for (auto _ : state) {
        std::vector<PinRecord> result = PinStore::load();
        loaded = result.size();
        benchmark::DoNotOptimize(result);
    }
    if (loaded != records.size())
        state.SkipWithError("load did not give back every saved record");
}

// Prints as usual and keeps each run's wall time, so the figures can be compared afterwards.
class CollectingReporter final : public benchmark::ConsoleReporter {
public:
    CollectingReporter()
        : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as mean and deviation;
            // those and failed runs are left out, so median() sees only real measurements. The
            // argument arrives as text, "100" for the count 100, and the time is per iteration in
            // the benchmark's unit, microseconds here.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[{run.run_name.function_name, std::stoi(run.run_name.args)}].push_back(
                    run.GetAdjustedRealTime());
        }
    }

    // The median over repetitions, or a negative number when nothing ran.
    double median(const std::string& name, int count) const {
        const auto found = m_times.find({name, count});
        if (found == m_times.end())
            return -1;
        // nth_element reorders its input, so it works on a copy. An even number of times gives the
        // upper of the two middle ones: 4, 1, 3, 2 has its middle at index 2 and yields 3.
        std::vector<double> times = found->second;
        const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        return *middle;
    }

private:
    // Keyed by benchmark name and record count, with one time for each repetition.
    std::map<std::pair<std::string, int>, std::vector<double>> m_times;
};

} // namespace

int main(int argc, char** argv) {
    // The store settles its folder on first use, so the environment must be set before that.
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.path()));

    // Takes the library's own flags out of argv, so whatever remains is unknown and ends the
    // program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Each count's floor runs right before its save, so both meet the disk in the same state.
    struct Case {
        const char* name;
        void (*function)(benchmark::State&);
    };
    for (const int count : recordCounts) {
        for (const Case& bench : {Case{"floor", floorBench}, Case{"save", saveBench},
                                  Case{"encode", encodeBench}, Case{"load", loadBench}}) {
            // Wall time is used because waiting for fsync hardly shows up as CPU time.
            benchmark::RegisterBenchmark(bench.name, bench.function)
                ->Arg(count)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nfiles written under %s\n", qPrintable(root.path()));
    for (const int count : recordCounts) {
        const double save = reporter.median("save", count);
        const double floor = reporter.median("floor", count);
        const double encode = reporter.median("encode", count);
        // A median is negative when a filter or an error left a benchmark without times, and the
        // line is then skipped.
        if (save > 0 && floor > 0)
            std::printf("save/floor ratio at %d records: %.2f (save %.1f us, floor %.1f us, of "
                        "which encoding %.1f us)\n",
                        count, save / floor, save, floor, encode);
    }
    for (const int count : recordCounts) {
        const double load = reporter.median("load", count);
        if (load > 0)
            std::printf("load time at %d records: %.1f us (%.2f us per record)\n", count, load,
                        load / count);
    }
    const double save = reporter.median("save", 100);
    const double floor = reporter.median("floor", 100);
    // With a floor of 400 us, a save of up to 600 us meets the goal.
    if (save > 0 && floor > 0)
        std::printf("goal, save within 1.5x of the floor at 100 records: %s\n",
                    save <= 1.5 * floor ? "met" : "missed");
    return 0;
}
