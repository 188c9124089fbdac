#include "platform/ftp.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pellmark {
namespace {

CURL* Handle(void* curl) { return static_cast<CURL*>(curl); }

// libcurl copies an upload into buffers of its own; every block it frees is
// wiped first, so that no plain card data lingers in freed memory.
void WipingFree(void* block) {
  if (block == nullptr) return;
  explicit_bzero(block, malloc_usable_size(block));
  std::free(block);
}

void* WipingRealloc(void* block, size_t size) {
  if (block == nullptr) return std::malloc(size);
  // A block moved by realloc would be freed unwiped: move it ourselves.
  void* moved = std::malloc(size == 0 ? 1 : size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
  WipingFree(block);
  return moved;
}

void* PlainMalloc(size_t size) { return std::malloc(size); }
void* PlainCalloc(size_t count, size_t size) { return std::calloc(count, size); }
char* PlainStrdup(const char* text) { return ::strdup(text); }

// Must come before any other use of libcurl in the process, or its memory
// functions cannot be replaced.
bool InitLibraryOnce() {
  static const bool ok = curl_global_init_mem(CURL_GLOBAL_DEFAULT, &PlainMalloc, &WipingFree, &WipingRealloc,
                                              &PlainStrdup, &PlainCalloc) == CURLE_OK;
  return ok;
}

// A host name, an IPv4 address or a bracketed IPv6 address, with an optional
// ":port": nothing that could change the URL it is put into.
bool IsPlainHost(const std::string& host) {
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
  });
}

// CR, LF or NUL inside a login or file name would end the FTP command early
// and start another one.
bool FitsOneCommand(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

struct ReadCursor {
  std::string_view rest;
};

size_t ReadFromMemory(char* buffer, size_t size, size_t count, void* cursor) {
  auto* c = static_cast<ReadCursor*>(cursor);
  size_t n = std::min(size * count, c->rest.size());
  std::memcpy(buffer, c->rest.data(), n);
  c->rest.remove_prefix(n);
  return n;
}

// The numeric address of the peer of socket `fd`, as libcurl writes its
// primary IP; "" when it has none.
std::string PeerAddress(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof(peer);
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return "";
  char text[INET6_ADDRSTRLEN] = {};
  const void* address = nullptr;
  if (peer.ss_family == AF_INET) address = &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr;
  if (peer.ss_family == AF_INET6) address = &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
  if (address == nullptr || ::inet_ntop(peer.ss_family, address, text, sizeof(text)) == nullptr) return "";
  return text;
}

// Refuses an accepted data connection whose peer is not `server_address`
// (the numeric address the login reached).
int OnSocket(void* server_address, curl_socket_t fd, curlsocktype purpose) {
  if (purpose != CURLSOCKTYPE_ACCEPT) return CURL_SOCKOPT_OK;
  const std::string& server = *static_cast<const std::string*>(server_address);
  return !server.empty() && PeerAddress(fd) == server ? CURL_SOCKOPT_OK : CURL_SOCKOPT_ERROR;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

FtpSession::FtpSession(const FtpLimits& limits) : limits_(limits) {
  if (InitLibraryOnce()) curl_ = curl_easy_init();
}

FtpSession::~FtpSession() {
  if (curl_ != nullptr) curl_easy_cleanup(Handle(curl_));
}

size_t FtpSession::OnReplyLine(char* data, size_t size, size_t count, void* self) {
  size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // Server replies start with a three-digit code; libcurl also passes
  // made-up header lines through here, which are not the server's words.
  if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
      std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2]))) {
    static_cast<FtpSession*>(self)->last_reply_ = line;
  }
  return n;
}

bool FtpSession::Perform() {
  last_reply_.clear();
  const bool done = curl_easy_perform(Handle(curl_)) == CURLE_OK;
  refused_ = !done && !last_reply_.empty() && (last_reply_[0] == '4' || last_reply_[0] == '5');
  return done;
}

void FtpSession::SetLimits() {
  CURL* c = Handle(curl_);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits_.connect.count()));
  // Replies, the server's connection back in active mode, and the data
  // itself each get the stall limit; nothing may take longer than the total.
  const long stall = static_cast<long>(limits_.stall.count());
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
  curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, stall * 1000L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limits_.total.count()));
}

bool FtpSession::Login(const std::string& host, const std::string& user, const std::string& password) {
  if (!ok() || connected_) return false;
  last_reply_.clear();
  refused_ = false;
  if (!IsPlainHost(host) || !FitsOneCommand(user) || !FitsOneCommand(password)) return false;
  CURL* c = Handle(curl_);
  curl_easy_reset(c);
  base_url_ = "ftp://" + host + "/";
  curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_URL, base_url_.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(c, CURLOPT_FTPPORT, "-");  // active mode, as the host expects
  SetLimits();
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &FtpSession::OnReplyLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &OnSocket);
  curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &server_address_);
  // Log in and stop: no listing, no data connection.
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  connected_ = Perform();
  curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
  const char* reached = nullptr;
  server_address_ = connected_ && curl_easy_getinfo(c, CURLINFO_PRIMARY_IP, &reached) == CURLE_OK && reached != nullptr
                        ? reached
                        : "";
  return connected_;
}

bool FtpSession::Upload(std::string_view bytes, const std::string& remote_name, FtpTransferType type) {
  if (!ok() || !connected_ || remote_name.empty() || !FitsOneCommand(remote_name)) return false;
  CURL* c = Handle(curl_);
  std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(c, remote_name.data(), static_cast<int>(remote_name.size())), &curl_free);
  if (!escaped) return false;
  // The name may carry a secret of the login (the Amex host wants the
  // password in it): the address is wiped once libcurl has its own copy.
  std::string url;
  url.reserve(base_url_.size() + std::strlen(escaped.get()));
  url.append(base_url_).append(escaped.get());
  // The type goes to the server as a command after libcurl's own TYPE I, so
  // libcurl itself never rewrites line ends.
  std::unique_ptr<curl_slist, SlistDeleter> prequote;
  if (type != FtpTransferType::kDefault) {
    prequote.reset(curl_slist_append(nullptr, type == FtpTransferType::kAscii ? "TYPE A" : "TYPE I"));
  }
  ReadCursor cursor{bytes};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  explicit_bzero(url.data(), url.size());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadFromMemory);
  curl_easy_setopt(c, CURLOPT_READDATA, &cursor);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
  curl_easy_setopt(c, CURLOPT_PREQUOTE, prequote.get());
  bool sent = Perform();
  curl_easy_setopt(c, CURLOPT_PREQUOTE, nullptr);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
  curl_easy_setopt(c, CURLOPT_URL, base_url_.c_str());
  return sent;
}

void FtpSession::Close() {
  if (!ok() || !connected_) return;
  connected_ = false;
  // A fresh handle drops the old one's connection, which says QUIT first.
  curl_easy_cleanup(Handle(curl_));
  curl_ = curl_easy_init();
}

}  // namespace pellmark
