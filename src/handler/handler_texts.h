// Log targets and reply texts that several handlers share.
#pragma once

namespace portico::handler {

inline constexpr const char* kHandlerTarget = "portico::handler";
inline constexpr const char* kPayTarget = "portico::handler::handler_pay";
// Payments and exchange codes left for an operator to check.
inline constexpr const char* kPaymentTarget = "portico::payment";
// The order check's failure, also the pay verification's.
inline constexpr const char* kCheckFailed = "订单检测失败！";

}  // namespace portico::handler
