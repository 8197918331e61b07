/*
 * Starts a Python server as a child process and drives it over two pipes: one line out for a
 * command, one line back as its answer. The constructor spawns the child and reads its port from
 * the first line, and the counters and Release then go through Command. They share one pair of
 * pipes and no lock, so calls must come one at a time. A temporary folder that removes itself is
 * here too.
 */
#include "peer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace outbound::test {

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/outbound-test.XXXXXX";
  // mkdtemp writes the chosen name over the six X's, so it needs this writable string, which then
  // holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal without throwing, which a destructor
  // must not do.
  std::filesystem::remove_all(path_, ignored);
}

PeerServer::PeerServer(std::string host, std::string tlsFolder)
    : host_(std::move(host)), tlsFolder_(std::move(tlsFolder)) {
  int in[2];
  int out[2];
  // Close-on-exec drops the four original ends in the child, while the copies made at 0 and 1 stay
  // open. Otherwise the child would hold the write end of its own input and never see it end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> args = {"/usr/bin/python3", OUTBOUND_PEER_SERVER, host_};
  if (!tlsFolder_.empty()) {
    args.push_back("--tls");
    args.push_back(tlsFolder_);
  }
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must stay unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // While the parent kept this write end open, reading from a child that had died would block
  // instead of ending.
  close(out[1]);
  toPeer_ = in[1];
  fromPeer_ = fdopen(out[0], "r");
  if (spawned != 0) throw std::runtime_error("the peer server did not start");
  // An empty command only reads. "port 8080" gives 8080 from position 5; a child that exits early
  // gives an empty line and the throw below.
  const std::string first = Command("");
  if (first.rfind("port ", 0) != 0) throw std::runtime_error("the peer server did not start: " + first);
  port_ = std::stoi(first.substr(5));
}

PeerServer::~PeerServer() {
  if (toPeer_ >= 0) close(toPeer_);
  // The check matters: kill with -1 would signal every process the user may signal. waitpid then
  // collects the child, so no zombie remains.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (fromPeer_ != nullptr) std::fclose(fromPeer_);
}

std::string PeerServer::Url(std::string_view path) const {
  return std::string(tlsFolder_.empty() ? "http://" : "https://") + host_ + ":" + std::to_string(port_) +
         std::string(path);
}

// Sends one command (none: only reads) and reads the answer's line.
std::string PeerServer::Command(std::string_view command) {
  if (!command.empty()) {
    const std::string line = std::string(command) + "\n";
    if (write(toPeer_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
  }
  char* text = nullptr;
  std::size_t capacity = 0;
  const ssize_t length = getline(&text, &capacity, fromPeer_);
  // getline keeps the newline, so "3\n" has length 2 and becomes "3". End of input gives -1 and an
  // empty answer.
  std::string answer = length > 0 ? std::string(text, static_cast<std::size_t>(length) - 1) : std::string();
  std::free(text);
  return answer;
}

// An empty answer makes stoi throw, so a lost peer is not mistaken for a count of 0.
int PeerServer::Connections() { return std::stoi(Command("connections")); }

int PeerServer::Parked() { return std::stoi(Command("parked")); }

int PeerServer::Arrived() { return std::stoi(Command("arrived")); }

void PeerServer::Release() { Command("release"); }

bool PeerServer::WaitParked(int parked, int arrived) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // Both counts must match exactly; if more requests have arrived than expected, this waits out
    // the 20 seconds and returns false.
    if (Arrived() == arrived && Parked() == parked) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace outbound::test
