// Built with -ffp-contract=off: every product and every sum is rounded to a 32-bit float on
// its own, as the weights and sums are defined.
#include "core/imaging/resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <thread>

#include "core/imaging/resample_kernels.h"

namespace ambrel::imaging {
namespace {

// sin(pi x) / (pi x), with pi x rounded to a 32-bit float before the sine is taken.
float sinc(float x) {
    if (x == 0.0F) {
        return 1.0F;
    }
    const auto px =
        static_cast<float>(static_cast<long double>(x) * std::numbers::pi_v<long double>);
    return std::sin(px) / px;
}

}  // namespace

float BoxFilter(float x) {
    return x > -0.5F && x <= 0.5F ? 1.0F : 0.0F;
}

float TriangleFilter(float x) {
    const float a = std::fabs(x);
    return a < 1.0F ? 1.0F - a : 0.0F;
}

float HermiteFilter(float x) {
    const float a = std::fabs(x);
    return a < 1.0F ? (2.0F * a - 3.0F) * (a * a) + 1.0F : 0.0F;
}

float BellFilter(float x) {
    const float a = std::fabs(x);
    if (a < 0.5F) {
        return 0.75F - a * a;
    }
    if (a < 1.5F) {
        const float t = a - 1.5F;
        return 0.5F * (t * t);
    }
    return 0.0F;
}

float SplineFilter(float x) {
    const float a = std::fabs(x);
    if (a < 1.0F) {
        const float a2 = a * a;
        return 0.5F * (a2 * a) - a2 + 2.0F / 3.0F;
    }
    if (a < 2.0F) {
        const float t = 2.0F - a;
        return t * t * t / 6.0F;
    }
    return 0.0F;
}

float Lanczos3Filter(float x) {
    const float a = std::fabs(x);
    return a < 3.0F ? sinc(a) * sinc(a / 3.0F) : 0.0F;
}

float MitchellFilter(float x) {
    const float a = std::fabs(x);
    const float a2 = a * a;
    const float a3 = a2 * a;
    if (a < 1.0F) {
        return (7.0F * a3 - 12.0F * a2 + 16.0F / 3.0F) / 6.0F;
    }
    if (a < 2.0F) {
        return (-(7.0F / 3.0F) * a3 + 12.0F * a2 - 20.0F * a + 32.0F / 3.0F) / 6.0F;
    }
    return 0.0F;
}

const ResamplingFilter& filterByName(std::string_view name) {
    for (const ResamplingFilter& f : kResamplingFilters) {
        if (name == f.name) {
            return f;
        }
    }
    throw std::out_of_range("No resampling filter named " + std::string(name));
}

float scaleFactor(int sourceSize, int destinationSize) {
    if (sourceSize == 1) {
        return static_cast<float>(destinationSize) / static_cast<float>(sourceSize);
    }
    return static_cast<float>(destinationSize - 1) / static_cast<float>(sourceSize - 1);
}

int weightRoom(int sourceSize, int destinationSize, float support) {
    const float scale = scaleFactor(sourceSize, destinationSize);
    const float reach = scale < 1.0F ? support / scale : support;
    return static_cast<int>(std::floor(2.0F * reach + 1.0F));
}

namespace {

// The most entries one list of a direction can hold: right - left + 1 for a reach r is at
// most 2 r + 3, and a little more room covers the rounding of the float bounds.
std::size_t listRoom(float scale, float support) {
    const float reach = scale < 1.0F ? support / scale : support;
    return static_cast<std::size_t>(std::floor(2.0F * reach)) + 4;
}

// Destination pixel i's list of one direction into out (room entries); returns its length.
// The lists are independent of each other, so they can be made in any order and on any
// thread.
int fillWeightList(WeightEntry* out, std::size_t room, int i, int sourceSize, float scale,
                   FilterFunction filter, float support) {
    const bool shrinking = scale < 1.0F;
    const float reach = shrinking ? support / scale : support;
    const float fscale = 1.0F / scale;
    const float centre = static_cast<float>(i) / scale;
    const int left = static_cast<int>(std::floor(centre - reach));
    const int right = static_cast<int>(std::ceil(centre + reach));
    std::size_t n = 0;
    for (int j = left; j <= right; ++j) {
        const float distance = centre - static_cast<float>(j);
        const float weight = shrinking ? filter(distance / fscale) / fscale : filter(distance);
        if (weight == 0.0F) {
            continue;
        }
        if (n == room) {
            throw std::logic_error("Weight list longer than its room");
        }
        // One reflection about the edge pixels; a reach wider than the picture can still
        // land outside, and then the nearest edge pixel serves.
        int k = j < 0 ? -j : (j >= sourceSize ? 2 * sourceSize - j - 1 : j);
        k = std::clamp(k, 0, sourceSize - 1);
        out[n++] = {k, weight};
    }
    return static_cast<int>(n);
}

// All lists of one direction in one block of memory, `room` entries apart: one allocation
// instead of one per destination pixel.
struct WeightTable {
    WeightTable(int destinationSize, float scale, float support)
        : room(listRoom(scale, support)),
          entries(room * static_cast<std::size_t>(destinationSize)),
          counts(static_cast<std::size_t>(destinationSize)) {}
    std::size_t at(int i) const { return room * static_cast<std::size_t>(i); }
    const WeightEntry* list(int i) const { return entries.data() + at(i); }
    std::size_t count(int i) const {
        return static_cast<std::size_t>(counts[static_cast<std::size_t>(i)]);
    }
    void fill(int i, int sourceSize, float scale, FilterFunction filter, float support) {
        counts[static_cast<std::size_t>(i)] =
            fillWeightList(entries.data() + at(i), room, i, sourceSize, scale, filter, support);
    }
    std::size_t room;
    std::vector<WeightEntry> entries;
    std::vector<int> counts;
};

float checkedScale(int sourceSize, int destinationSize) {
    const float scale = scaleFactor(sourceSize, destinationSize);
    if (scale == 0.0F) {
        throw ImageError("Floating point division by zero");
    }
    return scale;
}

}  // namespace

std::vector<WeightList> buildWeightLists(int sourceSize, int destinationSize, FilterFunction filter,
                                         float support) {
    const float scale = checkedScale(sourceSize, destinationSize);
    const std::size_t room = listRoom(scale, support);
    std::vector<WeightList> lists(static_cast<std::size_t>(std::max(destinationSize, 0)));
    for (int i = 0; i < destinationSize; ++i) {
        WeightList& list = lists[static_cast<std::size_t>(i)];
        list.resize(room);
        list.resize(static_cast<std::size_t>(
            fillWeightList(list.data(), room, i, sourceSize, scale, filter, support)));
    }
    return lists;
}

std::uint8_t channelByte(float sum) {
    if (sum > 255.0F) {
        return 255;
    }
    if (sum < 0.0F) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::nearbyint(sum));
}

namespace {

// The part of 0 .. count that member `member` of a team of `size` takes.
struct Share {
    int first;
    int last;
};
Share shareOf(int count, int member, int size) {
    return {count * member / size, count * (member + 1) / size};
}

// Waits until pred() holds: spinning for a moment first, since what is waited for is
// usually microseconds away, and sleeping at once would give the processor back and cost a
// wake-up (tens to hundreds of microseconds on a virtual machine) every time.
template <typename Value, typename Pred>
void spinThenWait(const std::atomic<Value>& value, const Pred& pred) {
    // About a tenth of a millisecond: enough for balanced steps, and little lost when the
    // one waited for was descheduled on a busy machine.
    constexpr int kSpins = 4096;
    for (int spin = 0; spin < kSpins; ++spin) {
        if (pred(value.load(std::memory_order_acquire))) {
            return;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    for (Value seen = value.load(std::memory_order_acquire); !pred(seen);
         seen = value.load(std::memory_order_acquire)) {
        value.wait(seen, std::memory_order_acquire);
    }
}

class SpinBarrier {
public:
    explicit SpinBarrier(int members) : m_members(members) {}

    void arriveAndWait() {
        const unsigned generation = m_generation.load(std::memory_order_acquire);
        if (m_arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == m_members) {
            m_arrived.store(0, std::memory_order_relaxed);
            m_generation.fetch_add(1, std::memory_order_release);
            m_generation.notify_all();
            return;
        }
        spinThenWait(m_generation, [generation](unsigned now) { return now != generation; });
    }

private:
    const int m_members;
    std::atomic<int> m_arrived{0};
    std::atomic<unsigned> m_generation{0};
};

// Threads kept for the life of the process: a resample takes a few milliseconds, and
// starting and joining threads for each (about 0.2 ms here) would eat much of what the
// second processor gives. One resample uses them at a time; the others wait their turn.
class Helpers {
public:
    static Helpers& shared() {
        // Never destroyed: the threads sleep until the process ends.
        static Helpers* const helpers = new Helpers;
        return *helpers;
    }

    // Runs job(1) .. job(count - 1) on helper threads and job(0) on the caller's, and returns
    // once all have returned.
    void run(int count, const std::function<void(int)>& job) {
        const std::lock_guard turn(m_turn);
        while (static_cast<int>(m_threads.size()) < count - 1) {
            const int index = static_cast<int>(m_threads.size()) + 1;
            m_threads.emplace_back([this, index] { serve(index); });
            m_threads.back().detach();
        }
        m_job = &job;
        m_active.store(count, std::memory_order_relaxed);
        m_running.store(count - 1, std::memory_order_relaxed);
        m_generation.fetch_add(1, std::memory_order_release);
        m_generation.notify_all();
        job(0);
        spinThenWait(m_running, [](int running) { return running == 0; });
        m_job = nullptr;
    }

private:
    Helpers() = default;

    void serve(int index) {
        unsigned seen = 0;
        for (;;) {
            spinThenWait(m_generation, [seen](unsigned now) { return now != seen; });
            seen = m_generation.load(std::memory_order_acquire);
            if (index < m_active.load(std::memory_order_relaxed)) {
                (*m_job)(index);
                if (m_running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                    m_running.notify_all();
                }
            }
        }
    }

    std::mutex m_turn;
    std::vector<std::thread> m_threads;
    const std::function<void(int)>* m_job = nullptr;
    std::atomic<int> m_active{0};
    std::atomic<int> m_running{0};
    std::atomic<unsigned> m_generation{0};
};

// Runs each step as step(member, size) on `size` threads (the caller's among them), every
// member finishing a step before any starts the next: the steps of one resample share one
// team, so the weights are made in parallel too. After a failure the members still meet at
// each step but do no more work; the first failure is rethrown here.
template <typename... Steps>
void runTeam(int size, const Steps&... steps) {
    std::exception_ptr failure;
    std::mutex failureLock;
    std::atomic<bool> failed{false};
    SpinBarrier meeting(size);
    const std::function<void(int)> member = [&](int index) {
        bool first = true;
        auto run = [&](const auto& step) {
            if (!first) {
                meeting.arriveAndWait();
            }
            first = false;
            if (failed.load()) {
                return;
            }
            try {
                step(index, size);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure) {
                    failure = std::current_exception();
                }
                failed = true;
            }
        };
        (run(steps), ...);
    };
    if (size == 1) {
        member(0);
    } else {
        Helpers::shared().run(size, member);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Below this many multiply-adds a thread costs more than it saves.
constexpr double kWorkPerThread = 2.0e6;

// A number of threads the caller chose is used as it is; otherwise small pictures stay on one.
int threadsFor(int wanted, double work) {
    if (wanted > 0) {
        return wanted;
    }
    const int processors = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    return std::max(1, std::min(processors, static_cast<int>(work / kWorkPerThread) + 1));
}

}  // namespace

void ResampleBitmap(const Picture& source, Picture& destination, FilterFunction filter,
                    float support, int threads) {
    const int ws = source.width();
    const int hs = source.height();
    const int wd = destination.width();
    const int hd = destination.height();
    if (ws < 1 || hs < 1) {
        throw ImageError("Source bitmap too small");
    }
    if (wd < 1 || hd < 1) {
        throw ImageError("Destination bitmap too small");
    }
    // Both directions' scale factors first, so a factor of 0 fails before any work.
    const float columnScale = checkedScale(ws, wd);
    const float rowScale = checkedScale(hs, hd);

    WeightTable columns(wd, columnScale, support);
    WeightTable rowLists(hd, rowScale, support);
    kernels::ColumnTaps taps;
    Picture intermediate(wd, hs);
    const int blocks = (hs + kernels::kBlockRows - 1) / kernels::kBlockRows;
    const double work = 3.0 * (static_cast<double>(weightRoom(ws, wd, support)) * wd * hs +
                               static_cast<double>(weightRoom(hs, hd, support)) * hd * wd);
    const int team = std::max(1, std::min({threadsFor(threads, work), blocks, hd}));

    auto weights = [&](int member, int size) {
        const Share columnShare = shareOf(wd, member, size);
        for (int i = columnShare.first; i < columnShare.last; ++i) {
            columns.fill(i, ws, columnScale, filter, support);
        }
        const Share rowShare = shareOf(hd, member, size);
        for (int i = rowShare.first; i < rowShare.last; ++i) {
            rowLists.fill(i, hs, rowScale, filter, support);
        }
    };
    auto flatten = [&](int member, int /*size*/) {
        if (member == 0) {
            taps = kernels::flattenColumns(columns.entries.data(), columns.room, columns.counts);
        }
    };
    auto horizontal = [&](int member, int size) {
        kernels::BlockScratch scratch(ws, wd);
        const Share blockShare = shareOf(blocks, member, size);
        for (int b = blockShare.first; b < blockShare.last; ++b) {
            const int top = b * kernels::kBlockRows;
            const int count = std::min(kernels::kBlockRows, hs - top);
            const std::uint8_t* in[kernels::kBlockRows];
            std::uint8_t* out[kernels::kBlockRows];
            for (int r = 0; r < kernels::kBlockRows; ++r) {
                const int y = top + std::min(r, count - 1);
                in[r] = source.row(y);
                out[r] = intermediate.row(y);
            }
            kernels::horizontalBlock(in, ws, taps, wd, out, count, scratch);
        }
    };
    auto vertical = [&](int member, int size) {
        const Share rowShare = shareOf(hd, member, size);
        for (int i = rowShare.first; i < rowShare.last; ++i) {
            kernels::verticalRow(intermediate.data(), intermediate.stride(), rowLists.list(i),
                                 rowLists.count(i), destination.row(i), destination.stride());
        }
    };
    runTeam(team, weights, flatten, horizontal, vertical);
}

}  // namespace ambrel::imaging
