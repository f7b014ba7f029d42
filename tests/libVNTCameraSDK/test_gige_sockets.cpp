// The socket wrapper of the GigE code on real sockets over 127.0.0.1: address texts, the
// failures thrown and returned, binding, the group wait, copies that share the descriptor,
// and the stream sockets.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "libVNTCameraSDK/src/QMComponent.h"

using namespace QMComponent;

namespace {

// Turns a call's outcome into text, so a test can compare it with the expected message: a call
// that returns normally gives an empty string and shows up as a mismatch. Other exception types
// are not caught here and fail the test.
std::string thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const SocketException& e) {
    return e.what();
  }
  return "";
}

// Port 0 lets the system choose a free port, so no test depends on a fixed one. Returning by value
// is fine because copies share the descriptor and do not close it.
UDP bound_udp() {
  UDP s;
  EXPECT_EQ(s.bind("127.0.0.1", 0), 0);
  return s;
}

Address local_of(const CommonSocket& s) { return Address("127.0.0.1", s.get_address().port()); }

// F_GETFD only reads a flag and fails on a closed number. The answer is about the number alone:
// once reused by another open, it would count as open again.
bool descriptor_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

}  // namespace

TEST(Vnt_Gige_Sockets, addresses_hold_their_text_and_port) {
  const Address a("10.1.2.3", 13956);
  EXPECT_EQ(a.ip(), "10.1.2.3");
  EXPECT_EQ(a.port(), 13956);
  std::ostringstream out;
  out << a;
  EXPECT_EQ(out.str(), "10.1.2.3:13956");
  // A 32-bit address is in network byte order.
  const Address b(a.ip_value(), 80);
  EXPECT_EQ(b.ip(), "10.1.2.3");
  EXPECT_EQ(Address(uint16_t{7}).ip(), "0.0.0.0");
  Address c = a;
  c.set_port(1);
  EXPECT_EQ(c.port(), 1);
  // Both hold the same ip, so the port alone (1 against 13956) makes them unequal. It also shows
  // that set_port on the copy left the source as it was.
  EXPECT_FALSE(c == a);
}

TEST(Vnt_Gige_Sockets, failures_throw_their_texts) {
  // One byte over the limit of 65536, the smallest length that must be refused.
  const std::string big(65537, 'x');
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"invalid address", [] { Address("300.1.1.1", 1); },
       "[ip] with [ip=300.1.1.1] Invalid ip address provided"},
      {"oversized send by text",
       [&] {
         UDP s;
         s.send("127.0.0.1", 9, big.data(), big.size());
       },
       "[send] with [ip=127.0.0.1] [port=9] [len=65537] Data length higher then max buffer len "
       "(65536)"},
      {"oversized send to a record",
       [&] {
         UDP s;
         s.send(Address("127.0.0.1", 9), big.data(), big.size());
       },
       "[send] with [ip=127.0.0.1] [port=9] [len=65537] Data length higher then max buffer len "
       "(65536)"},
      {"receive before binding",
       [] {
         UDP s;
         char b[4];
         size_t n = sizeof b;
         s.receive(nullptr, b, &n);
       },
       "[receive] Make the socket listening before receiving"},
      {"receive with time-out before binding",
       [] {
         UDP s;
         // Opening is not enough: the case above fails without any socket, this one with a socket
         // that has no port.
         s.open();
         char b[4];
         size_t n = sizeof b;
         s.receive_timeout(1, nullptr, b, &n);
       },
       "[receive_timeout] Make the socket listening before receiving"},
      {"oversized receive",
       [] {
         UDP s = bound_udp();
         std::vector<char> b(70000, 0);
         // The message prints the buffer as text, so one letter followed by zeros gives the short
         // [buffer=a]. The vector is longer than the 65537 claimed, so the stated length stays
         // inside it.
         b[0] = 'a';
         size_t n = 65537;
         s.receive_timeout(1, nullptr, b.data(), &n);
       },
       "[receive_timeout] with [buffer=a] [len=65537] Data length higher then max buffer length "
       "(65536)"},
      {"group of an unopened socket",
       [] {
         UDP_Group g;
         // The group checks a socket when it is added, not when it waits, yet the text names
         // receive_timeout.
         g.add(UDP());
       },
       "[receive_timeout] Not open"},
      {"group of an unbound socket",
       [] {
         UDP s;
         s.open();
         UDP_Group g;
         g.add(s);
       },
       "[receive_timeout] Make the socket listening before receiving"},
      {"stream send before connecting",
       [] {
         TCP t;
         t.send("x", 1);
       },
       "[send] Socket not binded"},
  };
  for (const Case& c : cases) EXPECT_EQ(thrown(c.call), c.text) << c.what;
}

TEST(Vnt_Gige_Sockets, an_oversized_send_makes_no_system_call) {
  UDP s;
  const std::vector<char> big(65537);
  // A non-empty text proves that the send threw; the checks below then show that the length was
  // tested before the socket was opened.
  EXPECT_FALSE(thrown([&] { s.send(Address("127.0.0.1", 9), big.data(), big.size()); }).empty());
  // Not even the socket was made.
  EXPECT_FALSE(s.IsOpened());
  EXPECT_EQ(s.descriptor(), -1);
}

TEST(Vnt_Gige_Sockets, binding_twice_fails_and_keeps_the_first_binding) {
  UDP s = bound_udp();
  const uint16_t port = s.get_address().port();
  EXPECT_TRUE(s.IsBinded());
  // The typed zero selects the overload that takes a port alone; the next line tries the one with
  // an address. Both report the failure by value instead of throwing.
  EXPECT_EQ(s.bind(uint16_t{0}), -1);
  EXPECT_EQ(s.bind("127.0.0.1", 0), -1);
  EXPECT_EQ(s.get_address().port(), port);
  s.close();
  EXPECT_FALSE(s.IsOpened());
  EXPECT_FALSE(s.IsBinded());
}

TEST(Vnt_Gige_Sockets, datagrams_arrive_with_their_sender_and_a_time_out_receives_nothing) {
  UDP a = bound_udp(), b = bound_udp();
  char buffer[16] = "unchanged";
  size_t size = sizeof buffer;
  // Nothing has been sent yet, so the wait runs out: the result is 0 and the size keeps the
  // capacity it was given.
  EXPECT_EQ(b.receive_timeout(1, nullptr, buffer, &size), 0u);
  EXPECT_EQ(size, sizeof buffer);

  EXPECT_EQ(a.send(local_of(b), "hello"), 6u);  // with its terminating zero
  Address from;
  // The size is the buffer's capacity going in and the received length coming out, so it is set
  // again before each receive.
  size = sizeof buffer;
  EXPECT_EQ(b.receive_timeout(5000, &from, buffer, &size), 6u);
  EXPECT_EQ(size, 6u);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_TRUE(from == local_of(a));

  // The zero in the middle tells the two results apart: four bytes are counted, but the text ends
  // after two.
  const uint8_t bytes[] = {'a', 'b', 0, 'c'};
  a.send(local_of(b), bytes, sizeof bytes);
  const Datagram d = b.receive_timeout(5000);
  EXPECT_EQ(d.received_bytes, 4u);
  EXPECT_EQ(d.data, "ab");  // the bytes as text, up to the first zero
  EXPECT_TRUE(d.address == local_of(a));
  a.close();
  b.close();
}

TEST(Vnt_Gige_Sockets, a_group_reads_from_the_first_ready_socket_in_its_order) {
  UDP first = bound_udp(), second = bound_udp(), sender = bound_udp();
  UDP_Group group;
  group.add(first);
  group.add(second);
  // Sent in the reverse of the group's order, so that reading "1" first can only come from the
  // order of adding, not from the order of sending.
  sender.send(local_of(second), "2");
  sender.send(local_of(first), "1");
  char buffer[8];
  size_t size = sizeof buffer;
  int fd = -1;
  Address from;
  // Wait until the first socket's datagram is there, then both are ready.
  for (int i = 0; i < 2000; ++i) {
    char peek[8];
    // MSG_PEEK leaves the datagram queued for the group to read, and MSG_DONTWAIT returns at once
    // when there is none. With the pause below, the loop gives up after roughly two seconds.
    if (::recv(first.descriptor(), peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT) > 0) break;
    ::usleep(1000);
  }
  ASSERT_EQ(group.receive_timeout(5000, &from, buffer, &size, &fd), 2u);
  EXPECT_STREQ(buffer, "1");
  EXPECT_EQ(fd, first.descriptor());
  size = sizeof buffer;
  // One call takes one datagram. The first socket is now empty, so the same wait moves on to the
  // second.
  ASSERT_EQ(group.receive_timeout(5000, &from, buffer, &size, &fd), 2u);
  EXPECT_STREQ(buffer, "2");
  EXPECT_EQ(fd, second.descriptor());
  size = sizeof buffer;
  EXPECT_EQ(group.receive_timeout(1, &from, buffer, &size, &fd), 0u);

  // Clearing the group closes nothing.
  group.clear();
  EXPECT_TRUE(descriptor_open(first.descriptor()));
  for (UDP* s : {&first, &second, &sender}) s->close();
}

TEST(Vnt_Gige_Sockets, copies_share_the_descriptor_and_never_close_it) {
  UDP original = bound_udp(), peer = bound_udp();
  // Kept apart from the object, so that the number can still be tested after close.
  const int fd = original.descriptor();
  {
    UDP copy = original;
    EXPECT_EQ(copy.descriptor(), fd);
    EXPECT_TRUE(copy.IsOpened() && copy.IsBinded());
  }
  EXPECT_TRUE(descriptor_open(fd));
  peer.send(local_of(original), "still");
  char buffer[8];
  size_t size = sizeof buffer;
  EXPECT_EQ(original.receive_timeout(5000, nullptr, buffer, &size), 6u);
  original.close();
  EXPECT_FALSE(descriptor_open(fd));
  peer.close();
}

TEST(Vnt_Gige_Sockets, options_report_the_system_result) {
  UDP s = bound_udp();
  EXPECT_EQ(s.set_broadcast(true), 0);
  EXPECT_EQ(s.set_reuseaddr(true), 0);
  EXPECT_EQ(s.set_ttl(17), 0);
  EXPECT_EQ(s.get_ttl(), 17);
  EXPECT_EQ(s.set_tos(0x10), 0);
  EXPECT_EQ(s.get_tos(), 0x10);
  EXPECT_EQ(s.set_buffer_sizes(0, 65536), 0);
  int send = 0, receive = 0;
  EXPECT_EQ(s.get_buffer_sizes(&send, &receive), 0);
  // Linux doubles the requested size for its own bookkeeping, so the value read back may be larger
  // than the one set.
  EXPECT_GE(receive, 65536);
  // Whole seconds: the system keeps the times in its own ticks.
  EXPECT_EQ(s.set_timeout(1000, 2000), 0);
  int send_ms = 0, receive_ms = 0;
  EXPECT_EQ(s.get_timeout(&send_ms, &receive_ms), 0);
  EXPECT_EQ(send_ms, 1000);
  EXPECT_EQ(receive_ms, 2000);
  EXPECT_EQ(s.set_nonblock(true), 0);
  // Asked of the system directly, so the check does not rest on the wrapper's own record.
  EXPECT_NE(::fcntl(s.descriptor(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(s.set_lingeron(2), 0);
  EXPECT_EQ(s.set_lingeroff(), 0);
  s.close();
  // Options of a closed socket fail without throwing.
  EXPECT_EQ(s.set_broadcast(true), -1);
}

TEST(Vnt_Gige_Sockets, stream_sockets_connect_and_exchange_on_loopback) {
  TCP server;
  server.listen_on_port(0, 4);
  const uint16_t port = server.port();
  ASSERT_NE(port, 0);
  EXPECT_EQ(thrown([&] { server.listen_on_port(static_cast<uint16_t>(port + 1), 4); }),
            "[listen_on_port] Socket listen to a port different from binded");

  TCP client;
  // The system completes the connection while it waits in the listening queue, so one thread can
  // connect first and accept afterwards.
  client.connect_to(Address("127.0.0.1", port));
  // Built from a listening socket, this takes the waiting connection; it is not a copy of the
  // server, as the client checks below show.
  TCP accepted(server);
  EXPECT_TRUE(accepted.is_client());
  EXPECT_EQ(server.client_count(), 1u);
  EXPECT_EQ(accepted.ip(), "127.0.0.1");

  EXPECT_EQ(client.send("ping", 4), 4u);
  char buffer[16] = {};
  EXPECT_EQ(accepted.receive_timeout(5000, buffer, sizeof buffer), 4);
  // Only four letters were sent, without a terminating zero, so the length is given explicitly.
  EXPECT_EQ(std::string(buffer, 4), "ping");
  EXPECT_EQ(accepted.send_timeout(5000, "pong", 4), 4);
  EXPECT_EQ(client.receive(buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "pong");
  // A time-out gives 0 on a stream, which keeps it apart from the -2 for a connection closed by
  // the peer, checked at the end.
  EXPECT_EQ(client.receive_timeout(1, buffer, sizeof buffer), 0);

  const std::vector<char> big(65537);
  // The stream's text has no ip or port, unlike the datagram one for the same limit.
  EXPECT_EQ(thrown([&] { client.send(big.data(), big.size()); }),
            "[send] [len=65537] Data length higher then max buffer len (65536)");

  // The server's close ends its clients: the peer sees the connection closed.
  server.close();
  EXPECT_EQ(server.client_count(), 0u);
  EXPECT_EQ(client.receive_timeout(5000, buffer, sizeof buffer), -2);
  client.close();
}
