// Pool create/release, the host's event dispatch and the typed play events, each beside its
// reference in the same run, repeated and interleaved; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "sshare/frame/enable_obj_pool.h"
#include "bench_ratio.h"
#include "sshare/frame/event_manager.h"
#include "game_brinemor/play/play_events.h"

namespace {

struct Bullet : EnableObjPool<Bullet> {
  int id = 0;
  float x = 0, y = 0, angle = 0;
  long long owner = 0;
};

struct PlainBullet {
  virtual ~PlainBullet() = default;
  int id = 0;
  float x = 0, y = 0, angle = 0;
  long long owner = 0;
};

void BM_PoolCreateRelease(benchmark::State& state) {
  for (auto _ : state) {
    boost::shared_ptr<Bullet> bullet = Bullet::create();
    benchmark::DoNotOptimize(bullet.get());
  }
}
BENCHMARK(BM_PoolCreateRelease);

void BM_RefNewDelete(benchmark::State& state) {
  for (auto _ : state) {
    auto* bullet = new PlainBullet();
    benchmark::DoNotOptimize(bullet);
    delete bullet;
  }
}
BENCHMARK(BM_RefNewDelete);

void BM_RefMakeShared(benchmark::State& state) {
  for (auto _ : state) {
    auto bullet = boost::make_shared<PlainBullet>();
    benchmark::DoNotOptimize(bullet.get());
  }
}
BENCHMARK(BM_RefMakeShared);

struct Subscriber {
  int sum = 0;
  void on_event(CMemoryBuffer* buffer, CEvent*, void*, void*, void*) { sum += buffer->readInt(); }
};

constexpr int kEventId = 38;

// A manager with one registered event and n member subscribers (as the module subscribes
// its handlers, or bound by boost::bind), current while it lives.
struct subscribed_event {
  explicit subscribed_event(std::size_t n, bool bound = false) : subscribers(n) {
    set_event_manager(&manager);
    (void)registerEvent(kEventId, "int");
    using namespace boost::placeholders;
    for (Subscriber& s : subscribers) {
      if (bound)
        subscribeEvent(kEventId, boost::bind(&Subscriber::on_event, &s, _1, _2, _3, _4, _5));
      else
        subscribeEvent(kEventId, EventCallback::member<&Subscriber::on_event>(&s));
    }
  }
  ~subscribed_event() {
    benchmark::DoNotOptimize(subscribers[0].sum);
    set_event_manager(nullptr);
  }
  CEventManager manager;
  std::vector<Subscriber> subscribers;
};

// A fire site as the module writes it: a buffer on the stack of the site, filled, then the fire.
void BM_FireEvent(benchmark::State& state) {
  subscribed_event event(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    CMemoryBuffer buffer;
    buffer.setInitCapacity(8);
    buffer.clear();
    buffer.writeInt(100);
    fireEvent(kEventId, &buffer, nullptr, nullptr, nullptr);
  }
}
BENCHMARK(BM_FireEvent)->Arg(1)->Arg(4)->Arg(16);

// The same with the subscribers bound by boost::bind: a kept callable between the fire and
// the handler.
void BM_FireEventBound(benchmark::State& state) {
  subscribed_event event(static_cast<std::size_t>(state.range(0)), true);
  for (auto _ : state) {
    CMemoryBuffer buffer;
    buffer.setInitCapacity(8);
    buffer.clear();
    buffer.writeInt(100);
    fireEvent(kEventId, &buffer, nullptr, nullptr, nullptr);
  }
}
BENCHMARK(BM_FireEventBound)->Arg(1)->Arg(4)->Arg(16);

// A typed play event inside the module with n member subscribers.
struct PlaySubscriber {
  int sum = 0;
  void on_reload(play::fish_tables_reloaded&) { ++sum; }
};

void BM_PlayEventFire(benchmark::State& state) {
  std::vector<PlaySubscriber> subscribers(static_cast<std::size_t>(state.range(0)));
  play::subscriptions held;
  for (PlaySubscriber& s : subscribers) (void)held.add(play::subscribe<&PlaySubscriber::on_reload>(&s));
  for (auto _ : state) play::fire(play::fish_tables_reloaded{});
  benchmark::DoNotOptimize(subscribers[0].sum);
}
BENCHMARK(BM_PlayEventFire)->Arg(1)->Arg(4)->Arg(16);

// The shared buffer of createEventBuffer for each fire.
void BM_FireEventSharedBuffer(benchmark::State& state) {
  subscribed_event event(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto buffer = createEventBuffer(8);
    buffer->clear();
    buffer->writeInt(100);
    fireEvent(kEventId, buffer.get(), nullptr, nullptr, nullptr);
  }
}
BENCHMARK(BM_FireEventSharedBuffer)->Arg(1)->Arg(4)->Arg(16);

// Dispatch alone, on a buffer made once.
void BM_FireEventReusedBuffer(benchmark::State& state) {
  subscribed_event event(static_cast<std::size_t>(state.range(0)));
  CMemoryBuffer buffer;
  buffer.clear();
  buffer.writeInt(100);
  for (auto _ : state) fireEvent(kEventId, &buffer, nullptr, nullptr, nullptr);
}
BENCHMARK(BM_FireEventReusedBuffer)->Arg(1)->Arg(4)->Arg(16);

// The same payload handed to the subscribers by direct calls.
void BM_RefDirectCall(benchmark::State& state) {
  std::vector<Subscriber> subscribers(static_cast<std::size_t>(state.range(0)));
  CMemoryBuffer buffer;
  buffer.clear();
  buffer.writeInt(100);
  for (auto _ : state) {
    for (Subscriber& s : subscribers) {
      buffer.rewind();
      s.on_event(&buffer, nullptr, nullptr, nullptr, nullptr);
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(subscribers[0].sum);
}
BENCHMARK(BM_RefDirectCall)->Arg(1)->Arg(4)->Arg(16);

// Direct calls to a subscriber whose body the caller cannot see, as a fire site in one
// source file calls a system in another: the calls themselves, without inlining.
[[gnu::noinline]] void on_event_elsewhere(Subscriber& s, CMemoryBuffer* buffer) {
  s.on_event(buffer, nullptr, nullptr, nullptr, nullptr);
}

void BM_RefOutOfLineCall(benchmark::State& state) {
  std::vector<Subscriber> subscribers(static_cast<std::size_t>(state.range(0)));
  CMemoryBuffer buffer;
  buffer.clear();
  buffer.writeInt(100);
  for (auto _ : state) {
    for (Subscriber& s : subscribers) {
      buffer.rewind();
      on_event_elsewhere(s, &buffer);
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(subscribers[0].sum);
}
BENCHMARK(BM_RefOutOfLineCall)->Arg(1)->Arg(4)->Arg(16);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  return bench_ratio::run(argc, argv,
                          {{"BM_PoolCreateRelease", "BM_RefNewDelete", measure::time},
                           {"BM_FireEvent", "BM_RefDirectCall", measure::time},
                           {"BM_FireEventReusedBuffer", "BM_RefDirectCall", measure::time},
                           {"BM_FireEventSharedBuffer", "BM_RefDirectCall", measure::time},
                           {"BM_FireEvent", "BM_RefOutOfLineCall", measure::time},
                           {"BM_FireEventBound", "BM_RefOutOfLineCall", measure::time},
                           {"BM_FireEventReusedBuffer", "BM_RefOutOfLineCall", measure::time},
                           {"BM_PlayEventFire", "BM_RefOutOfLineCall", measure::time}},
                          {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.1"});
}
