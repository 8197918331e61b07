#pragma once

// A test peer: tests/support/http_peer.py on one loopback address, started by the test
// and stopped with it, with a temporary folder for its test authority.

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace outbound::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class PeerServer {
 public:
  // Serves HTTP on `host`, or HTTPS when `tlsFolder` is given (its test
  // authority's certificate then in CaFile()).
  explicit PeerServer(std::string host, std::string tlsFolder = {});
  ~PeerServer();
  PeerServer(const PeerServer&) = delete;
  PeerServer& operator=(const PeerServer&) = delete;

  std::string Url(std::string_view path) const;
  std::string CaFile() const { return tlsFolder_ + "/ca.pem"; }
  int Port() const { return port_; }

  int Connections();
  int Parked();   // requests held by /park now
  int Arrived();  // requests that came to /park so far
  void Release();
  // Waits (bounded) until `parked` requests are held by /park, `arrived`
  // having come so far; false if that does not happen.
  bool WaitParked(int parked, int arrived);

 private:
  std::string Command(std::string_view command);

  std::string host_;
  std::string tlsFolder_;
  pid_t pid_ = -1;
  int toPeer_ = -1;
  std::FILE* fromPeer_ = nullptr;
  int port_ = 0;
};

}  // namespace outbound::test
