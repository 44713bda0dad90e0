// Endurance of the running service: every route, with known and unknown orders, refusals
// and successes, first and later logins, asked 2,000+ times, first one request at a time
// and then twice 16 at a time, against the stand-ins. Every request must be answered as its
// route answers, the process must still run at the end, and its memory and descriptors
// must stay bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <dirent.h>

#include "agent_standin.h"
#include "road_service.h"

namespace endurance_test {

using roadtest::coded;
using webtest::HttpReply;

// Each phase asks kRounds times the table size: with 23 kinds that is 920 requests, and 2760 over
// the three phases.
constexpr int kRounds = 40;          // passes over the route table per phase
constexpr int kConcurrency = 16;
// Must be at least 3 * kRounds. Each kind that uses up its data takes one fresh entry per pass, so
// the three phases use 120 of the 200.
constexpr int kConsumables = 200;    // fresh accounts, codes and orders per kind

std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The signature covers the raw account and password followed by time, way and device, while the
// form carries the two encoded for a URL. Encoding before signing would give another signature as
// soon as a name holds a reserved character. The channel and op fields are not signed.
std::string login_body(const std::string& acc, const std::string& pwd) {
  using roadtest::url_encode;
  const std::string time = "1700000000", way = "1", device = "dev-e";
  return "acc=" + url_encode(acc) + "&pwd=" + url_encode(pwd) + "&loginWay=" + way + "&deviceId=" + device +
         "&time=" + time + "&channel=7&sign=" + roadtest::sign(acc + pwd + time + way + device) + "&op=x";
}

// The time is taken anew at each call and is part of the signed text. The refused variant differs
// from the good one only in its sign. The order id goes into the query unescaped, so it must
// consist of plain characters such as "Q17".
std::string pay_target(const std::string& order, bool good_sign) {
  const std::string t = std::to_string(now_seconds());
  std::string s = good_sign ? roadtest::sign(order + "1" + "n" + "1" + "yb" + t) : std::string(32, '0');
  return "/PayOrder/PayItem.aspx?orderId=" + order + "&datacode=1&name=n&point=1&type=yb&t=" + t + "&sign=" + s;
}

struct Request {
  std::string method, target, body;
};

// Searching backwards from position 0 can match only at the very start, so the rest of a long body
// is not scanned.
bool starts(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// One line per kind of request: how the n-th one of its kind is made, and what answers it.
struct Call {
  const char* name;
  // The argument n counts the calls of this kind across all phases. Kinds that use something up
  // build their account, code or order from it; the others ignore it and repeat the same request.
  std::function<Request(int n)> make;
  // Up to 16 threads call the same object at once, so a check must not keep state of its own
  // between replies.
  std::function<bool(const HttpReply&)> answered;
};

const std::string kUnknownOrder = "{\"result\":false,\"error\":\"订单检测失败！\"}";

// The order of the entries matters. An entry's index also selects its counter in used_, and "pay
// order" must stand before "pay order already paid": in the sequential first phase the former pays
// Q0 with n = 0, and only then can the latter expect Q0 to be refused as already handled.
std::vector<Call> route_table() {
  auto ok = [](const HttpReply& r) { return r.status == 200; };
  // The returned check holds its own copy of the expected text, since the parameter is gone by the
  // time a reply is judged. Replies compared here are plain base64, whereas coded_is first passes
  // the body through coded().
  auto base64_is = [](std::string expected) {
    return [expected](const HttpReply& r) { return r.status == 200 && roadtest::unbase64(r.body) == expected; };
  };
  auto coded_is = [](std::string expected) {
    return [expected](const HttpReply& r) { return r.status == 200 && coded(r.body) == expected; };
  };
  auto coded_refusal = [](const HttpReply& r) { return r.status == 200 && starts(coded(r.body), "false|"); };
  auto login_ok = [](const HttpReply& r) { return r.status == 200 && starts(r.body, "{\"code\":0,"); };
  // A refused login is answered with status 200 as well, so only the code at the start of the JSON
  // tells it from a successful one.
  auto login_refused = [](const HttpReply& r) { return r.status == 200 && !starts(r.body, "{\"code\":0,"); };
  return {
      {"later login", [](int) { return Request{"POST", "/newAcc/checkGameLogin.aspx", login_body("a1", "secret1")}; },
       login_ok},
      {"first login",
       [](int n) { return Request{"POST", "/newAcc/checkGameLogin.aspx", login_body("e" + std::to_string(n), "pw")}; },
       login_ok},
      {"login of an unknown account",
       [](int) { return Request{"POST", "/newAcc/checkGameLogin.aspx", login_body("nobody", "x")}; }, login_refused},
      {"login with a bad signature",
       [](int) { return Request{"POST", "/newAcc/checkGameLogin.aspx", "acc=zz&pwd=x&loginWay=1&deviceId=d&time=1&channel=7&sign=00&op=x"}; },
       login_refused},
      {"server list", [](int) { return Request{"POST", "/ServerList3.aspx", ""}; }, ok},
      {"configuration script", [](int) { return Request{"GET", "/download/config.js", ""}; },
       [](const HttpReply& r) { return r.status == 200 && r.body == webtest::kConfigJs; }},
      {"order check of a known order",
       [](int) { return Request{"GET", "/PaymentOnce.aspx?orderid=K1&account=x&playerid=123&platform=ios", ""}; },
       base64_is("{\"result\":true,\"platform\":\"ios\",\"data\":\"600 0 K1\"}")},
      {"order check of an unknown order",
       [](int) { return Request{"POST", "/PayOrder/PaymentOnce.aspx?orderid=ZZ&account=x&playerid=123&platform=ios", ""}; },
       base64_is(kUnknownOrder)},
      {"pay verification", [](int) { return Request{"POST", "/PayOrder/PayVerify.aspx?orderId=V1", ""}; },
       coded_is("true|0|OK")},
      {"pay verification of an unknown order",
       [](int) { return Request{"POST", "/PayOrder/PayVerify.aspx?orderId=nope", ""}; }, base64_is(kUnknownOrder)},
      {"item posting",
       [](int n) {
         // Every post names another code, because a code is delivered once and a repeat would be
         // refused. The codes I0 to I199 come from SetUp.
         return Request{"GET", "/PostItem.aspx?account=a1&exchangeId=I" + std::to_string(n) + "&payId=1&payCount=30", ""};
       },
       coded_is("true|0|ok")},
      {"item posting of an unknown code",
       [](int) { return Request{"POST", "/PayOrder/PostItem.aspx?account=a1&exchangeId=nope&payId=1&payCount=30", ""}; },
       coded_refusal},
      {"pay order", [](int n) { return Request{"POST", pay_target("Q" + std::to_string(n), true), ""}; },
       coded_is("true|0|OK")},
      {"pay order already paid", [](int) { return Request{"POST", pay_target("Q0", true), ""}; },
       coded_is("false|-1|订单已处理，请勿重复支付！")},
      {"pay order with a bad signature", [](int n) { return Request{"POST", pay_target("Q" + std::to_string(n), false), ""}; },
       coded_refusal},
      {"default login", [](int) { return Request{"POST", "/newAcc/newDefaultLogin.aspx", ""}; }, ok},
      {"channel control", [](int) { return Request{"GET", "/newAcc/newOpVersionCtrl.aspx?channel=7", ""}; }, ok},
      {"registration", [](int) { return Request{"POST", "/newAcc/newRegeditAcc.aspx", ""}; }, ok},
      {"automatic registration", [](int) { return Request{"POST", "/newAcc/newAutoRegedit.aspx", ""}; }, ok},
      {"platform login", [](int) { return Request{"POST", "/Platform/VyrLogin.ashx", ""}; }, ok},
      {"second platform login", [](int) { return Request{"POST", "/Platform/Pell2Login.ashx", ""}; }, ok},
      {"switch login", [](int) { return Request{"POST", "/SwitchLogin.aspx", ""}; }, ok},
      {"unknown path", [](int) { return Request{"GET", "/no/such/route", ""}; },
       [](const HttpReply& r) { return r.status == 404; }},
  };
}


// Puts in a code that can still be redeemed: status 1, where a delivered one has 0. Its playerId 7
// is the player for whom a1 posts; another number would make the service refuse it.
void exchange_code(webtest::Direct& direct, const std::string& id) {
  portico::model::BsonDoc doc;
  BSON_APPEND_UTF8(doc.get(), "exchangeId", id.c_str());
  BSON_APPEND_INT32(doc.get(), "playerId", 7);
  BSON_APPEND_INT32(doc.get(), "itemType", 112);
  BSON_APPEND_INT32(doc.get(), "status", 1);
  direct.insert("PlayerDB_ZRQ5", "exchange", *doc);
}

// Resident memory (kB) and open descriptors of a process, from /proc.
struct Footprint {
  long rss_kb = 0;
  int descriptors = 0;
};
// Reads another process from outside, so the directory handle opened here is not among the
// descriptors counted. If the pid has no entry under /proc, nothing can be opened and both values
// stay 0.
Footprint footprint(int pid) {
  Footprint f;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (starts(line, "VmRSS:")) f.rss_kb = std::stol(line.substr(6));
  // The loop skips the "." and ".." entries; what remains in the directory is one entry per open
  // descriptor.
  if (DIR* d = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++f.descriptors;
    ::closedir(d);
  }
  return f;
}

class Endurance : public ::testing::Test {
 protected:
  // The data must match the route table: K1 and V1 for the order checks, and I, Q and e entries
  // numbered from 0 for the kinds that use up one per call.
  void SetUp() override {
    agent_ = std::make_unique<testsupport::AgentStandin>();
    service_ = std::make_unique<roadtest::RoadService>(agent_->address());
    auto& direct = service_->direct();
    roadtest::insert_account(direct, "a1", "real-a1");
    roadtest::OrderDoc known;
    known.OrderID = "K1";
    known.status = 2;
    roadtest::insert_order(direct, known);
    roadtest::OrderDoc verified;
    verified.OrderID = "V1";
    verified.status = 2;
    roadtest::insert_order(direct, verified);
    for (int n = 0; n < kConsumables; ++n) {
      exchange_code(direct, "I" + std::to_string(n));
      roadtest::OrderDoc order;
      order.OrderID = "Q" + std::to_string(n);
      // The order names the second name given to insert_account for a1, not "a1" itself.
      order.Account = "real-a1";
      roadtest::insert_order(direct, order);
      // These accounts exist only as rows of the SQL table, without an insert_account call, which
      // makes each one's login a first login.
      service_->sql().query("userdb", "insert into chr_log_info values ('e" + std::to_string(n) + "', 'pw', 0, 0, 0)");
    }
    service_->sql().query("userdb", "update chr_log_info set webyuanbao = 100000 where id_loginid = 'a1'");
    service_->monitor().answer(200, "");
  }

  // Runs kRounds passes over the table on `threads` threads; returns the failures.
  std::vector<std::string> run_phase(const std::vector<Call>& calls, int threads) {
    // A shared ticket counter: every thread draws the next i, so no request is asked twice or left
    // out, whatever the number of threads. With 23 kinds, i = 25 is kind 2 of the second pass.
    std::atomic<int> next{0};
    std::mutex failures_mutex;
    std::vector<std::string> failures;
    const int total = kRounds * static_cast<int>(calls.size());
    auto worker = [&] {
      for (int i = next++; i < total; i = next++) {
        const std::size_t kind = static_cast<std::size_t>(i) % calls.size();
        const Call& call = calls[kind];
        // The counter belongs to the fixture, not to the phase, so numbering goes on where the
        // last phase stopped: 0 to 39 in the first, 40 to 79 in the second, 80 to 119 in the
        // third. Restarting at 0 would ask for codes and orders already used up.
        Request req = call.make(used_[kind]++);
        std::string failure;
        try {
          // A POST without a body, such as a pay order with its values in the query, goes through
          // request(); only a filled body is sent as a form.
          HttpReply reply = req.method == "POST" && !req.body.empty()
                                ? service_->post_form(req.target, req.body)
                                : service_->request(req.method, req.target);
          if (!call.answered(reply))
            failure = std::string(call.name) + ": status " + std::to_string(reply.status) + ", body " +
                      reply.body.substr(0, 200);
        } catch (const std::exception& e) {
          // An exception leaving a thread function would terminate the whole test program, so a
          // broken connection is turned into a failure text.
          failure = std::string(call.name) + ": " + e.what();
        }
        if (!failure.empty()) {
          std::lock_guard lock(failures_mutex);
          failures.push_back(failure);
          // Setting the counter to the end makes the other workers stop at their next draw.
          // Requests already under way still finish and may add a few more failures.
          if (failures.size() > 20) next = total;  // the service is gone: stop asking
        }
      }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
    // The workers use the counter, the mutex and the list by reference, so all of them must have
    // ended before this function returns.
    for (auto& t : pool) t.join();
    return failures;
  }

  std::unique_ptr<testsupport::AgentStandin> agent_;
  std::unique_ptr<roadtest::RoadService> service_;
  // One slot per kind of request, indexed like the route table. The test checks that the table
  // fits before a phase runs.
  std::atomic<int> used_[32] = {};
};

TEST_F(Endurance, EveryRouteSequentialThenSixteenAtATime) {
  const auto calls = route_table();
  ASSERT_LE(calls.size(), std::size(used_));
  ASSERT_GE(3 * kRounds * calls.size(), 2000u);

  // With one thread the requests run strictly in table order, so a fault of a single route shows
  // up here before concurrency can blur it. A failure ends the test, as the later phases build on
  // the data this one leaves.
  auto sequential = run_phase(calls, 1);
  for (const auto& f : sequential) ADD_FAILURE() << "sequential: " << f;
  ASSERT_TRUE(sequential.empty()) << (service_->running() ? "" : "portico ended");

  // The first concurrent pass grows the database pools to their working size; the
  // second must not grow the process further.
  auto warm_up = run_phase(calls, kConcurrency);
  for (const auto& f : warm_up) ADD_FAILURE() << "16 at a time: " << f;
  ASSERT_TRUE(warm_up.empty()) << (service_->running() ? "" : "portico ended");
  // Taken between the two concurrent phases, so both footprints follow the same load and their
  // difference is what the last 920 requests added.
  const Footprint warm = footprint(service_->pid());

  auto concurrent = run_phase(calls, kConcurrency);
  // These failures do not end the test, so the check that the process lives and both measurements
  // still run and are reported.
  for (const auto& f : concurrent) ADD_FAILURE() << "16 at a time, again: " << f;
  ASSERT_TRUE(service_->running()) << "portico ended during the run";
  const Footprint end = footprint(service_->pid());

  // A fixed allowance over the warm footprint: a leak per request would exceed it, the
  // allocator's and the sanitizer's caches do not.
  EXPECT_LT(end.rss_kb, warm.rss_kb + 96 * 1024) << "resident kB after the warm-up " << warm.rss_kb;
  // Descriptors: the last pass's 16 connections may still be closing on the service's
  // side when it is measured, besides 16 more pooled ones; a leak per request (thousands)
  // is far above either.
  EXPECT_LE(end.descriptors, warm.descriptors + 2 * kConcurrency) << "descriptors after the warm-up " << warm.descriptors;
  // Being alive is not enough: after the load the service must still give a correct answer from
  // its database.
  EXPECT_EQ(coded(service_->request("POST", "/PayOrder/PayVerify.aspx?orderId=V1").body), "true|0|OK");
}

}  // namespace endurance_test
