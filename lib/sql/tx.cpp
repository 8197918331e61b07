#include "sql/pool_impl.hpp"
#include "sql/report.hpp"

namespace sql {

// The pool must outlive the transaction. No connection: the transaction has
// ended (or its connection broke).
struct Tx::State {
  Pool::Impl* pool = nullptr;
  std::unique_ptr<Connection> connection;
};

namespace {

const core::Error& NotOpen() {
  static const core::Error error("sql: transaction is not open");
  return error;
}

}  // namespace

Tx::Tx() = default;

Tx::Tx(Tx&&) noexcept = default;

Tx& Tx::operator=(Tx&& other) noexcept {
  if (this != &other) {
    // An open transaction held here is rolled back first; overwriting state_ straight away would
    // destroy its connection without that step.
    Abandon();
    state_ = std::move(other.state_);
  }
  return *this;
}

Tx::~Tx() { Abandon(); }

void Tx::Abandon() {
  if (state_ && state_->connection) state_->pool->RollBackAbandoned(std::move(state_->connection));
}

core::Awaitable<core::Error> Pool::Begin(Tx& tx, std::source_location where) {
  tx = Tx();
  Lease lease;
  core::Error error = co_await impl_->Acquire(lease);
  if (!error) error = co_await impl_->RunRetrying(lease, "START TRANSACTION", {}, nullptr);
  if (error) {
    impl_->Release(std::move(lease.connection));
    Report(where, error);
    co_return error;
  }
  tx.state_ = std::make_unique<Tx::State>();
  tx.state_->pool = impl_.get();
  tx.state_->connection = std::move(lease.connection);
  co_return core::Error();
}

core::Awaitable<core::Error> Tx::Run(std::string_view statement, const Values& values, const RowHandler* onRow,
                                     ExecResult* result, std::source_location where) {
  if (!state_ || !state_->connection) {
    Report(where, NotOpen());
    co_return NotOpen();
  }
  core::Error error = co_await state_->connection->Run(statement, values, onRow, result);
  if (error) {
    // A broken connection has lost the transaction with it.
    if (state_->connection->Broken()) state_->pool->Drop(std::move(state_->connection));
    Report(where, error);
  }
  co_return error;
}

core::Awaitable<core::Error> Tx::Exec(std::string_view statement, const Values& values, ExecResult* result,
                                      std::source_location where) {
  return Run(statement, values, nullptr, result, where);
}

core::Awaitable<core::Error> Tx::QueryInt(std::string_view statement, const Values& values, std::int64_t& out,
                                          std::source_location where) {
  out = 0;
  bool seen = false;
  const RowHandler onRow = [&](Row row) -> core::Error {
    if (seen || row.empty()) return {};
    seen = true;
    return row[0].null ? core::Error() : Convert(row[0], out);
  };
  co_return co_await Run(statement, values, &onRow, nullptr, where);
}

core::Awaitable<core::Error> Tx::Finish(std::string_view statement, std::source_location where) {
  if (!state_ || !state_->connection) {
    Report(where, NotOpen());
    co_return NotOpen();
  }
  core::Error error = co_await state_->pool->End(std::move(state_->connection), statement);
  if (error) Report(where, error);
  co_return error;
}

core::Awaitable<core::Error> Tx::Commit(std::source_location where) { return Finish("COMMIT", where); }

core::Awaitable<core::Error> Tx::Rollback(std::source_location where) { return Finish("ROLLBACK", where); }

}  // namespace sql
