/*
 * Wraps IPv4 sockets for datagrams, for groups of datagram sockets and for TCP servers and
 * connections. A socket is created on first use by bind, connect or a UDP transfer, and the opened
 * and bound flags then decide which calls are allowed: receiving needs a bound or connected
 * socket. Timed calls first wait in one poll helper and then transfer, and system calls
 * interrupted by a signal are repeated where data is moved or a client accepted. Failures that
 * throw carry the errno text. A TCP server also keeps a locked table of accepted clients, which it
 * closes together with itself.
 */
#include "libVNTCameraSDK/src/QMComponent.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace QMComponent {
namespace {

// The limit as text, for the exception messages.
const std::string kMax = std::to_string(kMaxBuffer);

// The bytes as text up to the first zero, never beyond `length`.
std::string bytes_text(const void* data, size_t length) {
  // Lets the error messages below be built for a null buffer. A buffer holding "ab", a zero and
  // "cd" gives "ab".
  if (!data) return {};
  const auto* p = static_cast<const char*>(data);
  return std::string(p, ::strnlen(p, length));
}

// Waits until one of `fds` is ready for `events`, on the steady clock, retrying after
// signals. poll, unlike select, takes descriptors of any number. The ready index, or -1 on
// time-out; throws `failure` on error.
int wait_ready(pollfd* fds, size_t count, int ms, const char* failure) {
  using Clock = std::chrono::steady_clock;
  // A negative time becomes 0, a single check without waiting; handed to poll as it is, it would
  // mean waiting without limit.
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  for (;;) {
    // Worked out again from the fixed deadline in each round, so signals do not lengthen the wait:
    // 500 ms interrupted after 200 ms goes on for about 300.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    const int ready = ::poll(fds, count, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw SocketException(error_description(failure));
    }
    if (ready == 0) return -1;
    // poll also reports errors and hang-ups that were not asked for, so a ready index does not
    // prove that `events` occurred. The TCP callers look at revents for this reason. When several
    // are ready, the lowest index wins.
    for (size_t i = 0; i < count; ++i)
      if (fds[i].revents != 0) return static_cast<int>(i);
    return -1;
  }
}

ssize_t receive_from(int fd, Address* from, void* buffer, size_t size) {
  for (;;) {
    sockaddr_in peer{};
    // recvfrom overwrites the length, so it is set afresh for each attempt.
    socklen_t peer_length = sizeof peer;
    const ssize_t n =
        ::recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&peer), &peer_length);
    if (n < 0 && errno == EINTR) continue;
    // The sender is stored only on success, and a null `from` means the caller does not need it.
    // On failure errno is left for the caller's message.
    if (n >= 0 && from) *from = Address(peer);
    return n;
  }
}

}  // namespace

std::string error_description(const std::string& text) {
  // Taken first, because the string work below may change errno.
  const int error = errno;
  char buffer[256];
  // This is the GNU form of strerror_r: the text it returns need not be in the buffer, so the
  // returned pointer is used. A result looks like "[open] Cannot create socket (24, Too many open
  // files)".
  const char* message = ::strerror_r(error, buffer, sizeof buffer);
  return text + " (" + std::to_string(error) + ", " + message + ")";
}

// ---------------------------------------------------------------------------------------
// Address

Address::Address() : Address(uint16_t{0}) {}

Address::Address(const std::string& ip, uint16_t port) {
  std::memset(&m_address, 0, sizeof m_address);
  m_address.sin_family = AF_INET;
  m_address.sin_port = htons(port);
  // inet_aton also takes short forms, so "127.1" means 127.0.0.1. Host names are refused.
  if (::inet_aton(ip.c_str(), &m_address.sin_addr) == 0)
    throw SocketException("[ip] with [ip=" + ip + "] Invalid ip address provided");
}

Address::Address(uint16_t port) {
  std::memset(&m_address, 0, sizeof m_address);
  m_address.sin_family = AF_INET;
  m_address.sin_port = htons(port);
  m_address.sin_addr.s_addr = htonl(INADDR_ANY);
}

// The other constructor fills in the family and port; the address is then stored without swapping,
// as it is already in network order.
Address::Address(uint32_t ip, uint16_t port) : Address(port) { m_address.sin_addr.s_addr = ip; }

std::string Address::ip() const {
  char text[INET_ADDRSTRLEN];
  if (!::inet_ntop(AF_INET, &m_address.sin_addr, text, sizeof text)) return "0.0.0.0";
  return text;
}

uint16_t Address::port() const { return ntohs(m_address.sin_port); }

void Address::set_port(uint16_t port) { m_address.sin_port = htons(port); }

std::ostream& operator<<(std::ostream& out, const Address& address) {
  return out << address.ip() << ":" << address.port();
}

// ---------------------------------------------------------------------------------------
// Common socket

CommonSocket::CommonSocket(int type) : m_socketType(type) {}

void CommonSocket::open() {
  // Makes repeated calls harmless, which lets bind, connect and the UDP transfers call this every
  // time. After a close it creates a new, unbound socket, and options set on the earlier one have
  // to be set again.
  if (m_opened) return;
  const int fd = ::socket(AF_INET, m_socketType, 0);
  if (fd < 0) throw SocketException(error_description("[open] Cannot create socket"));
  m_socketId = fd;
  m_opened = true;
  m_binded = false;
}

void CommonSocket::close() {
  if (!m_opened) return;
  ::shutdown(m_socketId, SHUT_RDWR);
  ::close(m_socketId);
  // Only this object's state is reset. Copies keep the old number and still report themselves
  // open, so they must be dropped too: the system may give that number to another socket.
  m_socketId = -1;
  m_opened = false;
  m_binded = false;
}

int CommonSocket::bind_to(const Address& address) {
  // Must come before the bound test, since creating a socket clears that flag. If the bind itself
  // fails, the socket stays open and errno tells why.
  open();
  if (m_binded) return -1;
  if (::bind(m_socketId, reinterpret_cast<const sockaddr*>(&address.raw()),
             sizeof(sockaddr_in)) != 0)
    return -1;
  m_binded = true;
  return 0;
}

int CommonSocket::bind(uint16_t port) { return bind_to(Address(port)); }
// An invalid text throws while the Address is built, before any socket is created.
int CommonSocket::bind(const std::string& ip, uint16_t port) { return bind_to(Address(ip, port)); }
int CommonSocket::bind(uint32_t ip, uint16_t port) { return bind_to(Address(ip, port)); }

Address CommonSocket::get_address() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  // After binding to port 0 this is the way to learn which port the system chose.
  if (::getsockname(m_socketId, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    throw SocketException(error_description("[get_address] getsockname() error"));
  return Address(local);
}

void CommonSocket::connect_to(const Address& address) {
  open();
  if (::connect(m_socketId, reinterpret_cast<const sockaddr*>(&address.raw()),
                sizeof(sockaddr_in)) != 0) {
    const std::string where = address.ip() + ":" + std::to_string(address.port());
    throw SocketException(error_description("[connect_to] with [address=" + where +
                                            "] Cannot connect to the specified address"));
  }
  // Connecting gives the socket a local address, so it counts as bound. Without this the checks in
  // UDP::receive and TCP::check_ready would refuse a connected socket.
  m_binded = true;
}

int CommonSocket::set_option(int level, int name, const void* value, socklen_t length) {
  // Options do not open the socket. Before open the descriptor is -1 and the call fails, so open
  // or bind first.
  return ::setsockopt(m_socketId, level, name, value, length);
}

int CommonSocket::get_option(int level, int name, void* value, socklen_t* length) const {
  return ::getsockopt(m_socketId, level, name, value, length);
}

int CommonSocket::set_broadcast(bool on) {
  const int value = on ? 1 : 0;
  return set_option(SOL_SOCKET, SO_BROADCAST, &value, sizeof value);
}

int CommonSocket::set_nonblock(bool on) {
  // The present flags are read first so that only O_NONBLOCK changes. In this mode an empty socket
  // makes UDP::receive throw and TCP::receive return -1.
  const int flags = ::fcntl(m_socketId, F_GETFL, 0);
  if (flags < 0) return -1;
  return ::fcntl(m_socketId, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0 ? -1 : 0;
}

int CommonSocket::set_ttl(int ttl) { return set_option(IPPROTO_IP, IP_TTL, &ttl, sizeof ttl); }

int CommonSocket::get_ttl() const {
  int ttl = 0;
  socklen_t length = sizeof ttl;
  return get_option(IPPROTO_IP, IP_TTL, &ttl, &length) == 0 ? ttl : -1;
}

int CommonSocket::set_multicast_ttl(int ttl) {
  // The option is passed as one byte, so values outside 0 to 255 wrap: 256 would become 0.
  const auto value = static_cast<unsigned char>(ttl);
  return set_option(IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value);
}

int CommonSocket::set_tos(int tos) { return set_option(IPPROTO_IP, IP_TOS, &tos, sizeof tos); }

int CommonSocket::get_tos() const {
  int tos = 0;
  socklen_t length = sizeof tos;
  return get_option(IPPROTO_IP, IP_TOS, &tos, &length) == 0 ? tos : -1;
}

int CommonSocket::set_timeout(int send_ms, int receive_ms) {
  // Splits milliseconds into seconds and microseconds: 1500 gives 1 s and 500000 us. A time of 0
  // means no limit. Once a receive limit runs out, UDP::receive throws and TCP::receive returns
  // -1.
  const timeval send{send_ms / 1000, (send_ms % 1000) * 1000};
  const timeval receive{receive_ms / 1000, (receive_ms % 1000) * 1000};
  if (set_option(SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send) != 0) return -1;
  return set_option(SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
}

int CommonSocket::get_timeout(int* send_ms, int* receive_ms) const {
  timeval send{}, receive{};
  socklen_t length = sizeof send;
  if (get_option(SOL_SOCKET, SO_SNDTIMEO, &send, &length) != 0) return -1;
  // getsockopt overwrites the length, so it is set again before the second call.
  length = sizeof receive;
  if (get_option(SOL_SOCKET, SO_RCVTIMEO, &receive, &length) != 0) return -1;
  // The results are stored only after both reads have succeeded; a null pointer skips that value.
  if (send_ms) *send_ms = static_cast<int>(send.tv_sec * 1000 + send.tv_usec / 1000);
  if (receive_ms) *receive_ms = static_cast<int>(receive.tv_sec * 1000 + receive.tv_usec / 1000);
  return 0;
}

int CommonSocket::set_buffer_sizes(int send_size, int receive_size) {
  if (send_size > 0 && set_option(SOL_SOCKET, SO_SNDBUF, &send_size, sizeof send_size) != 0)
    return -1;
  // If this fails, the send size set above stays in force.
  if (receive_size > 0 &&
      set_option(SOL_SOCKET, SO_RCVBUF, &receive_size, sizeof receive_size) != 0)
    return -1;
  return 0;
}

int CommonSocket::get_buffer_sizes(int* send_size, int* receive_size) const {
  int send = 0, receive = 0;
  socklen_t length = sizeof send;
  if (get_option(SOL_SOCKET, SO_SNDBUF, &send, &length) != 0) return -1;
  length = sizeof receive;
  if (get_option(SOL_SOCKET, SO_RCVBUF, &receive, &length) != 0) return -1;
  // Linux doubles the size it is asked for, so a granted request for 65536 reads back as 131072.
  if (send_size) *send_size = send;
  if (receive_size) *receive_size = receive;
  return 0;
}

int CommonSocket::set_lingeroff() {
  const linger value{0, 0};
  return set_option(SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

int CommonSocket::set_lingeron(int seconds) {
  // close then waits up to this many seconds for unsent data. With 0 seconds a TCP connection is
  // dropped at once and unsent data is lost.
  const linger value{1, seconds};
  return set_option(SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

int CommonSocket::set_reuseaddr(bool on) {
  // This takes effect only when set before the bind. As bind opens the socket by itself, the order
  // is open, this call, then bind.
  const int value = on ? 1 : 0;
  return set_option(SOL_SOCKET, SO_REUSEADDR, &value, sizeof value);
}

// ---------------------------------------------------------------------------------------
// UDP

size_t UDP::send(const std::string& ip, uint16_t port, const void* data, size_t length) {
  // Checked before the address text is parsed, so a call with both faults reports the length.
  if (length > kMaxBuffer)
    throw SocketException("[send] with [ip=" + ip + "] [port=" + std::to_string(port) +
                          "] [len=" + std::to_string(length) +
                          "] Data length higher then max buffer len (" + kMax + ")");
  return send(Address(ip, port), data, length);
}

size_t UDP::send(const Address& address, const void* data, size_t length) {
  // Exactly kMaxBuffer passes, yet an IPv4 datagram carries at most 65507 bytes; anything between
  // the two is refused by sendto and throws below.
  if (length > kMaxBuffer)
    throw SocketException("[send] with [ip=" + address.ip() + "] [port=" +
                          std::to_string(address.port()) + "] [len=" + std::to_string(length) +
                          "] Data length higher then max buffer len (" + kMax + ")");
  // An unbound socket gets its port from the system on the first send, but the bound flag stays
  // false, so receiving on it still needs a bind.
  open();
  for (;;) {
    const ssize_t sent = ::sendto(m_socketId, data, length, 0,
                                  reinterpret_cast<const sockaddr*>(&address.raw()),
                                  sizeof(sockaddr_in));
    if (sent >= 0) return static_cast<size_t>(sent);
    if (errno == EINTR) continue;
    throw SocketException(error_description(
        "[send] with [ip=" + address.ip() + "] [port=" + std::to_string(address.port()) +
        "] [data=" + bytes_text(data, length) + "] [len=" + std::to_string(length) +
        "] Cannot send"));
  }
}

size_t UDP::send(const Address& address, const char* text) {
  // "ab" goes out as 3 bytes. A null text sends an empty datagram.
  return send(address, text, text ? std::strlen(text) + 1 : 0);
}

size_t UDP::receive(Address* from, void* buffer, size_t* size) {
  open();
  // A socket that was closed or never bound ends here, because the open above yields an unbound
  // one.
  if (!m_binded) throw SocketException("[receive] Make the socket listening before receiving");
  if (*size > kMaxBuffer)
    throw SocketException("[receive] with [buffer=" + bytes_text(buffer, *size) + "] [len=" +
                          std::to_string(*size) +
                          "] Data length higher then max buffer length (" + kMax + ")");
  // A datagram longer than the room is cut to fit, and the rest of it is lost.
  const ssize_t n = receive_from(m_socketId, from, buffer, *size);
  if (n < 0) throw SocketException(error_description("[receive] Cannot receive"));
  *size = static_cast<size_t>(n);
  return *size;
}

size_t UDP::receive_timeout(int ms, Address* from, void* buffer, size_t* size) {
  open();
  if (!m_opened) throw SocketException("[receive_timeout] Not open");
  if (!m_binded)
    throw SocketException("[receive_timeout] Make the socket listening before receiving");
  if (*size > kMaxBuffer)
    throw SocketException("[receive_timeout] with [buffer=" + bytes_text(buffer, *size) +
                          "] [len=" + std::to_string(*size) +
                          "] Data length higher then max buffer length (" + kMax + ")");
  pollfd fd{m_socketId, POLLIN, 0};
  // Returning here leaves *size as it was, while an empty datagram sets it to 0; that is how a
  // caller tells the two apart.
  if (wait_ready(&fd, 1, ms, "[receive_timeout] select() return SOCKET_ERROR") < 0) return 0;
  // A pending socket error also ends the wait; recvfrom then reports it and the call throws.
  const ssize_t n = receive_from(m_socketId, from, buffer, *size);
  if (n < 0) throw SocketException(error_description("[receive_timeout] Cannot receive"));
  *size = static_cast<size_t>(n);
  return *size;
}

Datagram UDP::receive() {
  // Larger than any IPv4 datagram, so nothing is cut.
  std::vector<char> buffer(kMaxBuffer);
  size_t size = buffer.size();
  Datagram d;
  d.received_bytes = receive(&d.address, buffer.data(), &size);
  // The text may be shorter than received_bytes, which counts every byte, including those after a
  // zero.
  d.data = bytes_text(buffer.data(), d.received_bytes);
  return d;
}

Datagram UDP::receive_timeout(int ms) {
  std::vector<char> buffer(kMaxBuffer);
  size_t size = buffer.size();
  Datagram d;
  d.received_bytes = receive_timeout(ms, &d.address, buffer.data(), &size);
  d.data = bytes_text(buffer.data(), d.received_bytes);
  return d;
}

// ---------------------------------------------------------------------------------------
// Socket group

void UDP_Group::add(const UDP& socket) {
  // The state is checked only now. The group keeps the descriptor of this moment, so after a
  // socket is closed or reopened, clear the group and add the sockets again.
  if (!socket.IsOpened()) throw SocketException("[receive_timeout] Not open");
  if (!socket.IsBinded())
    throw SocketException("[receive_timeout] Make the socket listening before receiving");
  m_sockets.push_back(socket);
}

size_t UDP_Group::receive_timeout(int ms, Address* from, void* buffer, size_t* size,
                                  int* descriptor) {
  if (*size > kMaxBuffer)
    throw SocketException("[receive_timeout] with [buffer=" + bytes_text(buffer, *size) +
                          "] [len=" + std::to_string(*size) +
                          "] Data length higher then max buffer length (" + kMax + ")");
  // At most a few sockets per interface: the descriptors live on the stack.
  constexpr size_t kMaxGroup = 64;
  pollfd fds[kMaxGroup];
  // Sockets after the 64th are not watched. With an empty group poll merely sleeps for the given
  // time and the result is 0.
  const size_t count = m_sockets.size() < kMaxGroup ? m_sockets.size() : kMaxGroup;
  for (size_t i = 0; i < count; ++i) fds[i] = {m_sockets[i].descriptor(), POLLIN, 0};
  const int ready = wait_ready(fds, count, ms, "[receive_timeout] select() return SOCKET_ERROR");
  if (ready < 0) return 0;
  // Earlier sockets go first: data waiting on a later one is left for a following call.
  const int fd = fds[ready].fd;
  const ssize_t n = receive_from(fd, from, buffer, *size);
  if (n < 0) throw SocketException(error_description("[receive_timeout] Cannot receive"));
  *size = static_cast<size_t>(n);
  // Written only after a successful receive; a time-out leaves the caller's value alone.
  if (descriptor) *descriptor = fd;
  return *size;
}

// ---------------------------------------------------------------------------------------
// TCP

TCP::TCP(TCP& server) : CommonSocket(SOCK_STREAM) { server.accept_client(this); }

// Written by hand because a mutex cannot be copied: the new object gets its own lock. The table is
// copied in the body, where the other object's lock is already held.
TCP::TCP(const TCP& other) : CommonSocket(other), m_address(other.m_address), m_client(other.m_client) {
  std::scoped_lock hold(const_cast<TCP&>(other).m_clientLock);
  m_clients = other.m_clients;
}

TCP& TCP::operator=(const TCP& other) {
  // Without this test a self-assignment would take the same lock twice below.
  if (this == &other) return *this;
  CommonSocket::operator=(other);
  m_address = other.m_address;
  m_client = other.m_client;
  // Taking both locks in one scoped_lock avoids a deadlock when two threads assign the same two
  // objects in opposite directions.
  std::scoped_lock hold(m_clientLock, const_cast<TCP&>(other).m_clientLock);
  m_clients = other.m_clients;
  return *this;
}

void TCP::listen_on_port(uint16_t port, int backlog) {
  // An unbound socket is bound here. One that is already bound keeps its port, and the caller must
  // pass that port or 0.
  if (!m_binded) {
    if (bind(port) != 0)
      throw SocketException(error_description("[listen_on_port] with [port=" +
                                              std::to_string(port) + "] [listeners=" +
                                              std::to_string(backlog) + "] Cannot listen"));
  } else if (port != 0 && get_address().port() != port) {
    throw SocketException("[listen_on_port] Socket listen to a port different from binded");
  }
  if (::listen(m_socketId, backlog) != 0)
    throw SocketException(error_description("[listen_on_port] with [port=" +
                                            std::to_string(port) + "] [listeners=" +
                                            std::to_string(backlog) + "] Cannot listen"));
  std::scoped_lock hold(m_clientLock);
  m_clients.clear();
  m_clients.reserve(kMaxClients);
}

int TCP::accept_client(TCP* client) {
  {
    // The lock is given up before accept, which may block, so that client_count and close need not
    // wait for the next connection.
    std::scoped_lock hold(m_clientLock);
    // Nothing is accepted in this case; the connection stays in the system's queue.
    if (m_clients.size() >= kMaxClients) return -1;
  }
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  int fd;
  do {
    fd = ::accept(m_socketId, reinterpret_cast<sockaddr*>(&peer), &length);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  {
    std::scoped_lock hold(m_clientLock);
    m_clients.push_back({fd, Address(peer)});
  }
  // A null `client` still leaves the connection in the table. After a failure the object is not
  // touched, so a TCP built from a server then answers false to is_client.
  if (client) {
    client->m_socketId = fd;
    client->m_address = Address(peer);
    client->m_opened = client->m_binded = client->m_client = true;
  }
  return fd;
}

void TCP::check_ready(const char* operation, size_t length) const {
  const std::string op = operation;
  // Tested first, so a socket that was never opened is reported as not bound. Accepted and
  // connected sockets pass because both paths set the flag.
  if (!m_binded) throw SocketException("[" + op + "] Socket not binded");
  if (!m_opened) throw SocketException("[" + op + "] Socket not opened");
  if (length > kMaxBuffer)
    throw SocketException("[" + op + "] [len=" + std::to_string(length) +
                          "] Data length higher then max buffer len (" + kMax + ")");
}

size_t TCP::send(const void* data, size_t length) {
  check_ready("send", length);
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error that throws below, instead
    // of a SIGPIPE that would by default end the process. The result may be less than `length`,
    // and the caller has to send the rest.
    const ssize_t sent = ::send(m_socketId, data, length, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<size_t>(sent);
    if (errno == EINTR) continue;
    throw SocketException(error_description("[send] Cannot send"));
  }
}

long TCP::receive(void* buffer, size_t size) {
  check_ready("receive", size);
  for (;;) {
    const ssize_t n = ::recv(m_socketId, buffer, size, 0);
    if (n > 0) return static_cast<long>(n);
    // recv gives 0 when the peer has closed, but also for a size of 0, so pass room for at least
    // one byte.
    if (n == 0) return -2;
    if (errno == EINTR) continue;
    return errno == ECONNRESET ? -2 : -1;
  }
}

long TCP::send_timeout(int ms, const void* data, size_t length) {
  check_ready("send_timeout", length);
  pollfd fd{m_socketId, POLLOUT, 0};
  if (wait_ready(&fd, 1, ms, "[send_timeout] select() return SOCKET_ERROR") < 0) return 0;
  // The wait also ends on an error or hang-up; without POLLOUT there is nothing to send to.
  if (!(fd.revents & POLLOUT)) return -1;
  for (;;) {
    const ssize_t sent = ::send(m_socketId, data, length, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<long>(sent);
    if (errno == EINTR) continue;
    throw SocketException(error_description("[send_timeout] Cannot send"));
  }
}

long TCP::receive_timeout(int ms, void* buffer, size_t size) {
  check_ready("receive_timeout", size);
  pollfd fd{m_socketId, POLLIN, 0};
  if (wait_ready(&fd, 1, ms, "[receive_timeout] select() return SOCKET_ERROR") < 0) return 0;
  // A hang-up is let through because bytes may still be waiting: receive hands those over first
  // and then reports -2.
  if (!(fd.revents & (POLLIN | POLLHUP))) return -1;
  return receive(buffer, size);
}

void TCP::close() {
  // Remembered before the base close clears the flag; otherwise the clients below would never be
  // closed. CommonSocket::close is not virtual, so a call through a base reference does not reach
  // this method and leaves the clients open.
  const bool was_open = m_opened;
  CommonSocket::close();
  std::scoped_lock hold(m_clientLock);
  if (was_open)
    for (const Client& client : m_clients) {
      ::shutdown(client.descriptor, SHUT_RDWR);
      ::close(client.descriptor);
    }
  m_clients.clear();
}

// An accepted client gives its peer's address as stored at accept, other sockets their own local
// one. ip() and port() follow the same rule.
Address TCP::get_address() const { return m_client ? m_address : CommonSocket::get_address(); }

size_t TCP::client_count() {
  // Entries are not removed one by one, so a client closed through its own object still counts
  // until close or listen_on_port empties the table.
  std::scoped_lock hold(m_clientLock);
  return m_clients.size();
}

}  // namespace QMComponent
