#pragma once
// A small BSD-socket wrapper for IPv4, used by all GigE code. Socket objects are copied by
// value: a copy shares the descriptor, and no object closes it on destruction; only `close`
// does, so owners close explicitly on every path that ends a socket's use. Failures of the
// data operations throw SocketException with a text that names the operation in square
// brackets; binding and the option setters return -1 instead. Every send and receive moves
// at most kMaxBuffer bytes per call, checked before any system call.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace QMComponent {

constexpr size_t kMaxBuffer = 65536;

class SocketException : public std::exception {
 public:
  explicit SocketException(std::string message) : m_message(std::move(message)) {}
  const char* what() const noexcept override { return m_message.c_str(); }

 private:
  std::string m_message;
};

// The message of a failed system call: the text, then " (" errno ", " the system's text ")".
std::string error_description(const std::string& text);

// An IPv4 socket address in the system's layout (family, port and address in network byte
// order, eight zero bytes).
class Address {
 public:
  Address();
  // An invalid address text throws "[ip] with [ip=<text>] Invalid ip address provided".
  Address(const std::string& ip, uint16_t port);
  explicit Address(uint16_t port);  // 0.0.0.0
  // `ip` in network byte order.
  Address(uint32_t ip, uint16_t port);
  explicit Address(const sockaddr_in& raw) : m_address(raw) {}

  // The dotted text ("0.0.0.0" when it cannot be formatted).
  std::string ip() const;
  uint16_t port() const;  // host order
  void set_port(uint16_t port);
  // The address in network byte order.
  uint32_t ip_value() const { return m_address.sin_addr.s_addr; }

  sockaddr_in& raw() { return m_address; }
  const sockaddr_in& raw() const { return m_address; }

  bool operator==(const Address& other) const {
    return m_address.sin_addr.s_addr == other.m_address.sin_addr.s_addr &&
           m_address.sin_port == other.m_address.sin_port;
  }

 private:
  sockaddr_in m_address;
};

std::ostream& operator<<(std::ostream& out, const Address& address);

// One received datagram: its sender, its length and its bytes as text up to the first zero.
struct Datagram {
  Address address;
  size_t received_bytes = 0;
  std::string data;
};

class CommonSocket {
 public:
  explicit CommonSocket(int type);
  virtual ~CommonSocket() = default;
  CommonSocket(const CommonSocket&) = default;
  CommonSocket& operator=(const CommonSocket&) = default;

  void open();
  void close();
  bool IsOpened() const { return m_opened; }
  bool IsBinded() const { return m_binded; }
  int descriptor() const { return m_socketId; }

  // -1 when already bound or when the system refuses; the address text form throws for an
  // invalid text. The three open the socket first.
  virtual int bind(uint16_t port);
  virtual int bind(const std::string& ip, uint16_t port);
  virtual int bind(uint32_t ip, uint16_t port);

  // The locally bound address.
  Address get_address() const;
  void connect_to(const Address& address);

  // Options: each returns the system call's result (0, or -1).
  int set_option(int level, int name, const void* value, socklen_t length);
  int get_option(int level, int name, void* value, socklen_t* length) const;
  int set_broadcast(bool on);
  int set_nonblock(bool on);
  int set_ttl(int ttl);
  int get_ttl() const;
  int set_multicast_ttl(int ttl);
  int set_tos(int tos);
  int get_tos() const;
  // Milliseconds.
  int set_timeout(int send_ms, int receive_ms);
  int get_timeout(int* send_ms, int* receive_ms) const;
  // Only sizes above 0 are set: first the send, then the receive size.
  int set_buffer_sizes(int send_size, int receive_size);
  int get_buffer_sizes(int* send_size, int* receive_size) const;
  int set_lingeroff();
  int set_lingeron(int seconds);
  int set_reuseaddr(bool on);

 protected:
  int bind_to(const Address& address);

  int m_socketId = -1;
  int m_socketType;
  bool m_opened = false;
  bool m_binded = false;
};

class UDP : public CommonSocket {
 public:
  UDP() : CommonSocket(SOCK_DGRAM) {}

  // Each returns the bytes sent; a length above kMaxBuffer throws before any system call.
  size_t send(const std::string& ip, uint16_t port, const void* data, size_t length);
  size_t send(const Address& address, const void* data, size_t length);
  // The text with its terminating zero.
  size_t send(const Address& address, const char* text);

  // The socket must be bound; *size is the room on entry and the bytes received after.
  size_t receive(Address* from, void* buffer, size_t* size);
  // 0 when nothing arrived within the time (size unchanged); a zero-length datagram also
  // gives 0.
  size_t receive_timeout(int ms, Address* from, void* buffer, size_t* size);
  Datagram receive();
  Datagram receive_timeout(int ms);
};

// Copies of open, bound sockets waited on together. Clearing drops the copies without
// closing anything.
class UDP_Group {
 public:
  void add(const UDP& socket);
  void clear() { m_sockets.clear(); }
  size_t size() const { return m_sockets.size(); }
  const std::vector<UDP>& sockets() const { return m_sockets; }

  // Waits on every socket at once; receives from the first ready socket in group order and
  // reports its descriptor when asked. 0 on time-out.
  size_t receive_timeout(int ms, Address* from, void* buffer, size_t* size,
                         int* descriptor = nullptr);

 private:
  std::vector<UDP> m_sockets;
};

// Not used by the camera code: a listening server with a client table, or one connection.
class TCP : public CommonSocket {
 public:
  static constexpr size_t kMaxClients = 1024;

  TCP() : CommonSocket(SOCK_STREAM) {}
  // A client connection accepted on `server`.
  explicit TCP(TCP& server);
  TCP(const TCP& other);
  TCP& operator=(const TCP& other);

  void listen_on_port(uint16_t port, int backlog);
  // -1 when the client table is full; the new descriptor otherwise.
  int accept_client(TCP* client);
  size_t send(const void* data, size_t length);
  // The bytes received; -2 when the peer closed or reset the connection, -1 on other errors.
  long receive(void* buffer, size_t size);
  // 0 on time-out, -1 when the socket is not ready.
  long send_timeout(int ms, const void* data, size_t length);
  long receive_timeout(int ms, void* buffer, size_t size);
  // Closes the socket and every registered client.
  void close();

  Address get_address() const;
  std::string ip() const { return get_address().ip(); }
  uint16_t port() const { return get_address().port(); }
  size_t client_count();
  bool is_client() const { return m_client; }

 private:
  struct Client {
    int descriptor;
    Address address;
  };
  void check_ready(const char* operation, size_t length) const;

  Address m_address;
  bool m_client = false;
  std::vector<Client> m_clients;
  std::mutex m_clientLock;
};

}  // namespace QMComponent
