// host_ref_server: the reference of the host benchmark. Usage: host_ref_server <port>
// A minimal Asio server speaking the host's client framing on 127.0.0.1, on one thread as
// the host does: accepts, reads frames, answers a login frame (packet id 0 with an 8-byte
// player id) with the login answer 1, and closes on end of stream or a bad frame. It keeps
// no players, loads no module and writes no log.
#include <utility>

#include <boost/asio.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kLoginBytes = 2 + 8;  // packet id and player id
constexpr uint32_t kMaxFrame = 2 + 8 + 64;
// Length 3 (packet id 0 and one byte), packet id 0, answer 1.
constexpr unsigned char kLoginAnswer[] = {3, 0, 0, 0, 0, 0, 1};

class session : public std::enable_shared_from_this<session> {
 public:
  explicit session(tcp::socket socket) : socket_(std::move(socket)) {}

  void read_header() {
    asio::async_read(socket_, asio::buffer(header_), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      if (ec) return self->close();
      const uint32_t length = self->header_[0] | (self->header_[1] << 8) | (self->header_[2] << 16) |
                              (uint32_t(self->header_[3]) << 24);
      if (length < kLoginBytes || length > kMaxFrame) return self->close();
      self->body_.resize(length);
      self->read_body();
    });
  }

 private:
  void read_body() {
    asio::async_read(socket_, asio::buffer(body_), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      if (ec || self->body_[0] != 0 || self->body_[1] != 0) return self->close();
      asio::async_write(self->socket_, asio::buffer(kLoginAnswer), [self](boost::system::error_code ec, std::size_t) {
        if (ec) return self->close();
        self->read_header();
      });
    });
  }

  void close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

  tcp::socket socket_;
  unsigned char header_[kLengthBytes] = {};
  std::string body_;
};

void accept(tcp::acceptor& acceptor) {
  acceptor.async_accept([&acceptor](boost::system::error_code ec, tcp::socket socket) {
    if (!ec) std::make_shared<session>(std::move(socket))->read_header();
    accept(acceptor);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <port>\n", argv[0]);
    return 2;
  }
  asio::io_context io;
  tcp::acceptor acceptor(io);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(std::atoi(argv[1])));
  boost::system::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr, "host_ref_server: cannot listen: %s\n", ec.message().c_str());
    return 1;
  }
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&io](boost::system::error_code, int) { io.stop(); });
  accept(acceptor);
  io.run();
  return 0;
}
