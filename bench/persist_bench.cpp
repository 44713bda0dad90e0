// Log write queue throughput against the MongoDB stand-in: what the game thread pays per
// accepted record, and how many records per second reach the database through the worker,
// next to the direct synchronous insert the queue replaces; repeated and interleaved, with
// the ratio of written records to direct inserts printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench_ratio.h"
#include "mongo_standin.h"
#include "sshare/db/db_base.h"
#include "sshare/db/db_queue.h"

namespace {

// Records spread over many collections: the stand-in checks every insert against its
// whole collection, which would otherwise dominate the figures.
constexpr uint16_t kCollections = 256;
constexpr double kNoDrain = 3600.0;

class bench_queue : public db_queue {
 public:
  explicit bench_queue(double interval) : db_queue(interval) {
    for (uint16_t i = 0; i <= kCollections; ++i) names_[i] = "c" + std::to_string(i);
  }
  ~bench_queue() override { stop_worker(); }
  const std::string& collection_by_type(uint16_t type) override { return names_[type % (kCollections + 1)]; }

 private:
  std::string names_[kCollections + 1];
};

testsupport::MongoStandin& standin() {
  static testsupport::MongoStandin s;
  return s;
}

bson_doc record(int i) {
  return bson_doc().add("genTime", bson_date{1700000000000LL}).add("playerId", i).add("reason", 3).add("value", 500LL);
}

// Game-thread cost of queuing: the ring never drains during the timed part.
void BM_QueueAccept(benchmark::State& state) {
  auto q = std::make_unique<bench_queue>(kNoDrain);
  int i = 0;
  for (auto _ : state) {
    q->push_insert(static_cast<uint16_t>(1 + i % kCollections), record(i));
    if (++i == static_cast<int>(db_queue::kQueueCapacity)) {
      // A fresh, empty ring, so that every timed push is accepted.
      state.PauseTiming();
      q = std::make_unique<bench_queue>(kNoDrain);
      i = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueueAccept);

// Records queued and then written by the worker's final drain, end to end. Each round
// writes into a fresh database (the stand-in's checks grow with a collection); its queue is
// made, connected (one record of its own collection written through the worker) and
// afterwards destroyed outside the timed part.
void BM_QueueWritten(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto q = std::make_unique<bench_queue>(kNoDrain);
    q->init(standin().host_port(), "bench_queue_" + std::to_string(round++));
    q->push_insert(0, record(-1));
    q->drain_and_wait();
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) q->push_insert(static_cast<uint16_t>(1 + i % kCollections), record(i));
    q->close();
    state.PauseTiming();
    q.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_QueueWritten)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the synchronous insert on the calling thread that the queue takes off it.
void BM_DirectInsert(benchmark::State& state) {
  db_base db;
  db.init(standin().host_port(), "bench_direct");
  benchmark::DoNotOptimize(db.insert("c0", record(-1)).size());  // connects before the timed part
  int i = 0;
  for (auto _ : state) {
    const std::string& err = db.insert("c" + std::to_string(1 + i % kCollections), record(i));
    benchmark::DoNotOptimize(err.size());
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectInsert)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench_ratio::run(
      argc, argv, {{"BM_QueueWritten/2000/real_time", "BM_DirectInsert/real_time", bench_ratio::measure::rate},
                   {"BM_QueueWritten/16000/real_time", "BM_DirectInsert/real_time", bench_ratio::measure::rate}},
      {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.2"});
}
