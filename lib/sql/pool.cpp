/*
 * Leases a bounded number of database connections to coroutines on several event loops and takes
 * them back. A statement acquires a lease, runs on it and releases it; acquiring reuses an idle
 * connection, opens one in a counted place, or queues until a connection or a place is handed
 * over. One mutex guards the idle lists, the queue, the options and the count, and is not held
 * while a coroutine is suspended. The count includes connections still being opened, so a path
 * that ends one must give its place up or pass it on.
 */
#include <utility>  // before boost/asio/awaitable.hpp, which needs std::exchange

#include <algorithm>
#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "sql/pool_impl.hpp"
#include "sql/report.hpp"
#include "sql/run.hpp"

namespace sql {

namespace asio = boost::asio;

namespace {

// The loop a request runs on; null in the blocking form.
const void* LoopOf(const asio::any_io_executor& executor) {
  const asio::execution_context& context = asio::query(executor, asio::execution::context);
  return detail::IsBlocking(context) ? nullptr : &context;
}

core::Error ClosedError() { return core::Error("sql: the connection pool is closed"); }

core::Error NoneFree(const Options& options) {
  return core::Error(
      fmt::format("sql: no free connection within {} ms ({} open at most)", options.poolWaitMs, options.maxOpen));
}

// With no host list, host and port become the only candidate.
std::shared_ptr<HostChooser> ChooserFor(const Options& options) {
  std::vector<HostPort> hosts = options.hosts;
  if (hosts.empty()) hosts.push_back({options.host, options.port});
  return std::make_shared<HostChooser>(std::move(hosts), options.hostRetryAfter);
}

}  // namespace

// The loops may already be gone, so each idle connection forgets its loop before its destructor
// runs.
Pool::Impl::~Impl() {
  for (auto& [loop, list] : idle) {
    for (auto& connection : list) connection->AbandonLoop();
  }
}

// Needs the mutex held. Takes the most recently released connection; a list that has run empty
// stays in the map, hence the second test.
bool Pool::Impl::TakeIdleFrom(const void* loop, Lease& lease) {
  auto found = idle.find(loop);
  if (found == idle.end() || found->second.empty()) return false;
  lease.connection = std::move(found->second.back());
  found->second.pop_back();
  lease.fromIdle = true;
  --idleCount;
  return true;
}

// Decides under the caller's lock, cheapest choice first: a connection already on this loop, then
// one registered on none, then a new one while the bound allows. A connection of another loop is
// taken only when no place is left, and waiting comes last.
Pool::Impl::Take Pool::Impl::TakeFor(const void* loop, Lease& lease) {
  if (closed) return Take::closed;
  if (TakeIdleFrom(loop, lease)) return Take::idle;
  if (loop != nullptr && TakeIdleFrom(nullptr, lease)) return Take::idle;
  // The blocking form keeps no registration: any idle connection suits it.
  if (loop == nullptr && TakeFullest(lease)) return Take::idle;
  if (options.maxOpen == 0 || open < options.maxOpen) {
    // Counted before connecting, so that two requests cannot both get the last place: with maxOpen
    // 100 and 99 open, the first makes it 100 and the second goes on below.
    ++open;
    return Take::slot;
  }
  if (TakeFullest(lease)) return Take::idle;
  return Take::wait;
}

// Draws on the loop with the most idle connections, which misses one least. If every list is
// empty, the largest is too, and TakeIdleFrom returns false.
bool Pool::Impl::TakeFullest(Lease& lease) {
  auto fullest = std::max_element(idle.begin(), idle.end(),
                                  [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
  return fullest != idle.end() && TakeIdleFrom(fullest->first, lease);
}

// Called with the mutex held, after the outcome has been stored in turn. The cancel is posted
// because the timer belongs to the waiter's loop and must not be touched from another thread.
void Pool::Impl::Wake(const std::shared_ptr<Waiting>& turn) {
  turn->served = true;
  asio::post(turn->executor, [turn] { turn->timer.cancel(); });
}

// Needs the mutex held. When a request is waiting, open stays unchanged: the place passes to the
// first in the queue, which wakes without a connection and opens its own.
void Pool::Impl::GiveUpPlace() {
  if (closed || waiting.empty()) {
    --open;
    return;
  }
  Wake(waiting.front());
  waiting.pop_front();
}

core::Awaitable<core::Error> Pool::Impl::Acquire(Lease& lease) {
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  std::shared_ptr<Waiting> turn;
  Options current;
  Take take;
  {
    std::lock_guard lock(mutex);
    take = TakeFor(LoopOf(executor), lease);
    // With poolWaitMs at 0 no turn is queued, and the request fails at once below.
    if (take == Take::wait && options.poolWaitMs > 0) {
      turn = std::make_shared<Waiting>(executor);
      turn->timer.expires_after(std::chrono::milliseconds(options.poolWaitMs));
      waiting.push_back(turn);
    }
    // Copied under the lock, since Open may replace the options once it is released.
    current = options;
  }
  if (take == Take::idle) co_return core::Error();
  if (take == Take::closed) co_return ClosedError();
  if (take == Take::wait) {
    if (!turn) co_return NoneFree(current);
    bool mayOpen = false;
    core::Error error = co_await AwaitTurn(turn, lease, mayOpen);
    if (error || !mayOpen) co_return error;
  }
  co_return co_await OpenInPlace(lease);
}

core::Awaitable<core::Error> Pool::Impl::AwaitTurn(const std::shared_ptr<Waiting>& turn, Lease& lease, bool& mayOpen) {
  boost::system::error_code ignored;  // expired or cancelled: the state below tells which
  co_await turn->timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  std::lock_guard lock(mutex);
  // Only served decides. If the timer expires just as a connection is handed over, the request
  // still takes it; otherwise it leaves the queue here, so that nothing is given to a request that
  // has gone.
  if (!turn->served) {
    waiting.erase(std::find(waiting.begin(), waiting.end(), turn));
    co_return NoneFree(options);
  }
  if (turn->closed) co_return ClosedError();
  if (turn->connection) {
    lease.connection = std::move(turn->connection);
    lease.fromIdle = true;
  } else {
    // Served without a connection means a place was passed on, already counted in open.
    mayOpen = true;
  }
  co_return core::Error();
}

// The caller must already hold a counted place. Success keeps it for the new connection; when
// every host fails, it is given up here and the last host's error is returned.
core::Awaitable<core::Error> Pool::Impl::OpenInPlace(Lease& lease) {
  Options current;
  std::shared_ptr<HostChooser> chooser;
  {
    std::lock_guard lock(mutex);
    current = options;
    chooser = hosts;
  }
  if (chooser == nullptr) chooser = ChooserFor(current);  // never opened
  core::Error error;
  for (std::size_t index : chooser->Order()) {
    current.host = chooser->Host(index).host;
    current.port = chooser->Host(index).port;
    error = core::Error();
    std::unique_ptr<Connection> connection = co_await Connection::Open(current, error);
    if (connection == nullptr) {
      chooser->MarkFailed(index);
      continue;
    }
    chooser->MarkGood(index);
    connection->SetOrigin(index);
    lease.connection = std::move(connection);
    lease.fromIdle = false;
    co_return core::Error();
  }
  std::lock_guard lock(mutex);
  GiveUpPlace();
  co_return error;
}

// Takes the mutex itself, so it must be called before the caller locks it.
void Pool::Impl::NoteLoss(const Connection& connection) {
  if (!connection.Broken()) return;
  std::shared_ptr<HostChooser> chooser;
  {
    std::lock_guard lock(mutex);
    chooser = hosts;
  }
  if (chooser != nullptr) chooser->MarkDropped(connection.Origin());
}

// Accepts null, which is what a lease holds after a failed reopening; the place was given up there
// already.
void Pool::Impl::Release(std::unique_ptr<Connection> connection) {
  if (connection == nullptr) return;
  NoteLoss(*connection);
  {
    std::lock_guard lock(mutex);
    if (!closed && !connection->Broken()) {
      // Waiting requests come before the idle list, whichever loop they run on. The connection is
      // stored before Wake, so the woken request finds it.
      if (!waiting.empty()) {
        waiting.front()->connection = std::move(connection);
        Wake(waiting.front());
        waiting.pop_front();
        return;
      }
      if (idleCount < options.maxIdle) {
        idle[connection->Loop()].push_back(std::move(connection));
        ++idleCount;
        return;
      }
    }
    GiveUpPlace();
  }
  connection.reset();  // closes it, outside the lock
}

void Pool::Impl::Drop(std::unique_ptr<Connection> connection) {
  if (connection == nullptr) return;
  NoteLoss(*connection);
  {
    std::lock_guard lock(mutex);
    GiveUpPlace();
  }
  connection.reset();
}

core::Awaitable<core::Error> Pool::Impl::End(std::unique_ptr<Connection> connection, std::string_view statement) {
  core::Error error = co_await connection->Run(statement, {}, nullptr, nullptr);
  if (error) {
    Drop(std::move(connection));
  } else {
    Release(std::move(connection));
  }
  co_return error;
}

// Sends the statement a second time at most, on a new connection. Anything that may already have
// run is not repeated: a time-out, for instance, returns its error even on a reused connection.
core::Awaitable<core::Error> Pool::Impl::RunRetrying(Lease& lease, std::string_view statement, const Values& values,
                                                     const RowHandler* onRow) {
  Connection& first = *lease.connection;
  core::Error error = co_await first.Run(statement, values, onRow, nullptr);
  // Only a failure before anything ran, never after a time-out: a reused
  // connection the server had closed before the statement reached it, or a
  // cluster node that refused the statement (on any connection).
  const bool stale = (lease.fromIdle || first.RefusedByNode()) && first.Broken() && !first.TimedOut() &&
                     (first.FailedInPrepare() || first.FailedInQuery());
  if (!error || !stale) co_return error;
  NoteLoss(first);
  lease.connection.reset();  // closed; its place goes to the new one
  // On failure the lease stays empty and its place is already given up.
  if (core::Error openError = co_await OpenInPlace(lease)) co_return openError;
  co_return co_await lease.connection->Run(statement, values, onRow, nullptr);
}

namespace {

// Reports the error itself, since a detached coroutine has no caller to return it to.
core::Awaitable<void> RollBack(Pool::Impl* pool, std::unique_ptr<Connection> connection) {
  core::Error error = co_await pool->End(std::move(connection), "ROLLBACK");
  if (error) Report(std::source_location::current(), error);
}

bool RunsHere(const asio::any_io_executor& executor) {
  const auto* loop = executor.target<asio::io_context::executor_type>();
  return loop != nullptr && loop->running_in_this_thread();
}

}  // namespace

// Picks where the rollback can run: on the connection's own loop if this thread is running it, on
// the current blocking loop if the connection is registered nowhere, and otherwise to completion
// before returning.
void Pool::Impl::RollBackAbandoned(std::unique_ptr<Connection> connection) {
  if (const asio::any_io_executor* home = connection->Executor(); home != nullptr && RunsHere(*home)) {
    // Copied, because the pointer comes from the connection, which the coroutine takes over.
    const asio::any_io_executor executor = *home;
    asio::co_spawn(executor, RollBack(this, std::move(connection)), asio::detached);
    return;
  }
  asio::io_context* blocking = detail::CurrentBlockingLoop();
  if (blocking != nullptr && connection->Executor() == nullptr) {
    asio::co_spawn(*blocking, RollBack(this, std::move(connection)), asio::detached);
    return;
  }
  RunSync(RollBack(this, std::move(connection)));  // not on its loop: finished here and now
}

Pool::Pool() : impl_(std::make_unique<Impl>()) {}

Pool::~Pool() = default;

core::Awaitable<core::Error> Pool::Open(Options options, std::source_location where) {
  // Collected under the lock but closed after it, so other requests are not held up meanwhile.
  std::vector<std::unique_ptr<Connection>> previous;
  {
    std::lock_guard lock(impl_->mutex);
    // Must come before the options are moved from on the next line.
    impl_->hosts = ChooserFor(options);
    impl_->options = std::move(options);
    impl_->closed = false;
    for (auto& [loop, list] : impl_->idle) {
      for (auto& connection : list) previous.push_back(std::move(connection));
    }
    impl_->idle.clear();
    impl_->idleCount = 0;
    impl_->open -= previous.size();
  }
  previous.clear();
  Lease lease;
  core::Error error = co_await impl_->Acquire(lease);
  if (!error) {
    error = co_await lease.connection->Ping();
    // Released whether or not the ping worked: a broken connection is closed there, a good one
    // becomes available.
    impl_->Release(std::move(lease.connection));
  }
  if (error) Report(where, error);
  co_return error;
}

core::Awaitable<core::Error> Pool::Query(std::string_view statement, const Values& values, RowHandler onRow,
                                         std::source_location where) {
  Lease lease;
  core::Error error = co_await impl_->Acquire(lease);
  if (!error) {
    error = co_await impl_->RunRetrying(lease, statement, values, &onRow);
    // Runs after errors too, so the place is returned or passed on before the failure is reported.
    impl_->Release(std::move(lease.connection));
  }
  if (error) Report(where, error);
  co_return error;
}

void Pool::Close() {
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->closed = true;
    for (auto& [loop, list] : impl_->idle) {
      for (auto& connection : list) closing.push_back(std::move(connection));
    }
    impl_->idle.clear();
    impl_->idleCount = 0;
    // Only idle connections are subtracted; those in use still count until Release or Drop sees
    // the pool closed.
    impl_->open -= closing.size();
    for (const std::shared_ptr<Waiting>& turn : impl_->waiting) {
      // Set before Wake, so that the woken request reports a closed pool instead of opening a
      // connection.
      turn->closed = true;
      impl_->Wake(turn);
    }
    impl_->waiting.clear();
  }
  closing.clear();
}

std::size_t Pool::OpenCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open;
}

std::size_t Pool::IdleCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->idleCount;
}

std::size_t Pool::WaitingCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->waiting.size();
}

}  // namespace sql
