// The seeded mutator of the random-request runs: a mutation copies one valid request, sets
// one to three of its fields to values of the run's own list (or, one time in five, to a
// number drawn from ±span), clears some, fills repeated fields and descends two levels
// into sub-messages, then one time in four flips, inserts or cuts a byte of the encoded
// form. Field 1, the packet id, is never changed: the host takes the id from the frame.
// Also the env_or reader of the runs' seed and round overrides. Test thread only.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace proc_test {

// The number in environment variable `name`, else fallback.
inline uint64_t env_or(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// The packet id a request's field 1 holds by default.
inline int32_t packet_id_of(const google::protobuf::Message& msg) {
  return msg.GetReflection()->GetEnumValue(msg, msg.GetDescriptor()->field(0));
}

class request_mutator {
 public:
  // values: the edge values and known ids the fields are set to; span: the range of the
  // random numbers; max_repeated: how many entries a repeated field gets at most.
  request_mutator(uint64_t seed, std::vector<int64_t> values, int64_t span, int max_repeated)
      : rng_(seed), values_(std::move(values)), span_(span), max_repeated_(max_repeated) {}

  std::string mutate(const google::protobuf::Message& seed) {
    std::unique_ptr<google::protobuf::Message> copy(seed.New());
    copy->CopyFrom(seed);
    for (int i = 1 + pick(3); i > 0; --i) set_field(*copy, 0);
    std::string bytes = copy->SerializeAsString();
    if (pick(4) == 0) mutate_bytes(bytes);
    return bytes;
  }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  int64_t value() {
    if (values_.empty() || pick(5) == 0) return std::uniform_int_distribution<int64_t>(-span_, span_)(rng_);
    return values_[static_cast<std::size_t>(pick(static_cast<int>(values_.size())))];
  }

  void set_field(google::protobuf::Message& msg, int depth) {
    using google::protobuf::FieldDescriptor;
    const google::protobuf::Descriptor* d = msg.GetDescriptor();
    const google::protobuf::Reflection* r = msg.GetReflection();
    const int first = depth == 0 ? 1 : 0;
    if (d->field_count() <= first) return;
    const FieldDescriptor* f = d->field(first + pick(d->field_count() - first));
    if (f->is_repeated()) {
      if (pick(3) == 0) r->ClearField(&msg, f);
      for (int i = pick(max_repeated_ + 1); i > 0; --i) {
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_INT32) r->AddInt32(&msg, f, static_cast<int32_t>(value()));
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && depth < 2) set_field(*r->AddMessage(&msg, f), depth + 1);
      }
      return;
    }
    if (pick(6) == 0) {
      r->ClearField(&msg, f);
      return;
    }
    switch (f->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32: r->SetInt32(&msg, f, static_cast<int32_t>(value())); break;
      case FieldDescriptor::CPPTYPE_INT64: r->SetInt64(&msg, f, value()); break;
      case FieldDescriptor::CPPTYPE_BOOL: r->SetBool(&msg, f, pick(2) == 0); break;
      case FieldDescriptor::CPPTYPE_MESSAGE:
        if (depth < 2) set_field(*r->MutableMessage(&msg, f), depth + 1);
        break;
      default: r->ClearField(&msg, f); break;
    }
  }

  void mutate_bytes(std::string& bytes) {
    const int op = pick(3);
    const std::size_t at = bytes.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(bytes.size())));
    if (op == 0 && !bytes.empty()) bytes[at] = static_cast<char>(bytes[at] ^ (1 << pick(8)));
    if (op == 1) bytes.insert(at, 1, static_cast<char>(pick(256)));
    if (op == 2 && !bytes.empty()) bytes.erase(at, 1 + static_cast<std::size_t>(pick(3)));
  }

  std::mt19937_64 rng_;
  std::vector<int64_t> values_;
  int64_t span_;
  int max_repeated_;
};

}  // namespace proc_test
