#include "sql/pool_impl.hpp"
#include "sql/report.hpp"

namespace sql {

core::Error Pool::Impl::Acquire(Lease& lease) {
  {
    std::lock_guard lock(mutex);
    if (!idle.empty()) {
      lease.connection = std::move(idle.back());
      idle.pop_back();
      lease.fromIdle = true;
      return {};
    }
  }
  return OpenNew(lease);
}

namespace {

std::shared_ptr<HostChooser> ChooserFor(const Options& options) {
  std::vector<HostPort> hosts = options.hosts;
  if (hosts.empty()) hosts.push_back({options.host, options.port});
  return std::make_shared<HostChooser>(std::move(hosts), options.hostRetryAfter);
}

}  // namespace

core::Error Pool::Impl::OpenNew(Lease& lease) {
  Options current;
  std::shared_ptr<HostChooser> chooser;
  {
    std::lock_guard lock(mutex);
    current = options;
    chooser = hosts;
    ++open;
  }
  if (chooser == nullptr) chooser = ChooserFor(current);  // never opened
  core::Error error;
  for (std::size_t index : chooser->Order()) {
    current.host = chooser->Host(index).host;
    current.port = chooser->Host(index).port;
    error = {};
    std::unique_ptr<Connection> connection = Connection::Open(current, error);
    if (connection == nullptr) {
      chooser->MarkFailed(index);
      continue;
    }
    chooser->MarkGood(index);
    connection->SetOrigin(index);
    lease.connection = std::move(connection);
    lease.fromIdle = false;
    return {};
  }
  std::lock_guard lock(mutex);
  --open;
  return error;
}

void Pool::Impl::NoteLoss(const Connection& connection) {
  if (!connection.Broken()) return;
  std::shared_ptr<HostChooser> chooser;
  {
    std::lock_guard lock(mutex);
    chooser = hosts;
  }
  if (chooser != nullptr) chooser->MarkFailed(connection.Origin());
}

void Pool::Impl::Release(std::unique_ptr<Connection> connection) {
  if (connection == nullptr) return;
  NoteLoss(*connection);
  {
    std::lock_guard lock(mutex);
    if (!connection->Broken() && idle.size() < options.maxIdle) {
      idle.push_back(std::move(connection));
      return;
    }
    --open;
  }
  connection.reset();  // closes it, outside the lock
}

void Pool::Impl::Drop(std::unique_ptr<Connection> connection) {
  if (connection == nullptr) return;
  NoteLoss(*connection);
  {
    std::lock_guard lock(mutex);
    --open;
  }
  connection.reset();
}

core::Error Pool::Impl::End(std::unique_ptr<Connection> connection, std::string_view statement) {
  core::Error error = connection->Run(statement, {}, nullptr, nullptr);
  if (error) {
    Drop(std::move(connection));
  } else {
    Release(std::move(connection));
  }
  return error;
}

core::Error Pool::Impl::RunRetrying(Lease& lease, std::string_view statement, const Values& values,
                                    const RowHandler* onRow) {
  Connection& first = *lease.connection;
  core::Error error = first.Run(statement, values, onRow, nullptr);
  // Nothing ran: a reused connection the server had closed before the
  // statement reached it, or a cluster node that refused the statement.
  const bool stale = lease.fromIdle && first.Broken() && (first.FailedInPrepare() || first.FailedInQuery());
  if (!error || !(stale || first.RefusedByNode())) return error;
  Drop(std::move(lease.connection));
  if (core::Error openError = OpenNew(lease)) return openError;
  return lease.connection->Run(statement, values, onRow, nullptr);
}

Pool::Pool() : impl_(std::make_unique<Impl>()) {}

Pool::~Pool() = default;

core::Error Pool::Open(Options options, std::source_location where) {
  std::vector<std::unique_ptr<Connection>> previous;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->hosts = ChooserFor(options);
    impl_->options = std::move(options);
    previous.swap(impl_->idle);
    impl_->open -= previous.size();
  }
  previous.clear();
  Lease lease;
  core::Error error = impl_->OpenNew(lease);
  if (!error) {
    error = lease.connection->Ping();
    impl_->Release(std::move(lease.connection));
  }
  if (error) Report(where, error);
  return error;
}

core::Error Pool::Query(std::string_view statement, const Values& values, const RowHandler& onRow,
                        std::source_location where) {
  Lease lease;
  core::Error error = impl_->Acquire(lease);
  if (!error) {
    error = impl_->RunRetrying(lease, statement, values, &onRow);
    impl_->Release(std::move(lease.connection));
  }
  if (error) Report(where, error);
  return error;
}

std::size_t Pool::OpenCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open;
}

std::size_t Pool::IdleCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->idle.size();
}

}  // namespace sql
