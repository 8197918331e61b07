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
    if (state_ && state_->connection) Rollback();
    state_ = std::move(other.state_);
  }
  return *this;
}

Tx::~Tx() {
  if (state_ && state_->connection) Rollback();
}

core::Error Pool::Begin(Tx& tx, std::source_location where) {
  tx = Tx();
  Lease lease;
  core::Error error = impl_->Acquire(lease);
  if (!error) error = impl_->RunRetrying(lease, "START TRANSACTION", {}, nullptr);
  if (error) {
    impl_->Release(std::move(lease.connection));
    Report(where, error);
    return error;
  }
  tx.state_ = std::make_unique<Tx::State>();
  tx.state_->pool = impl_.get();
  tx.state_->connection = std::move(lease.connection);
  return {};
}

core::Error Tx::Run(std::string_view statement, const Values& values, const RowHandler* onRow,
                    ExecResult* result, std::source_location where) {
  if (!state_ || !state_->connection) {
    Report(where, NotOpen());
    return NotOpen();
  }
  core::Error error = state_->connection->Run(statement, values, onRow, result);
  if (error) {
    // A broken connection has lost the transaction with it.
    if (state_->connection->Broken()) state_->pool->Drop(std::move(state_->connection));
    Report(where, error);
  }
  return error;
}

core::Error Tx::Exec(std::string_view statement, const Values& values, ExecResult* result,
                     std::source_location where) {
  return Run(statement, values, nullptr, result, where);
}

core::Error Tx::QueryInt(std::string_view statement, const Values& values, std::int64_t& out,
                         std::source_location where) {
  out = 0;
  bool seen = false;
  const RowHandler onRow = [&](Row row) -> core::Error {
    if (seen || row.empty()) return {};
    seen = true;
    return row[0].null ? core::Error() : Convert(row[0], out);
  };
  return Run(statement, values, &onRow, nullptr, where);
}

core::Error Tx::Finish(std::string_view statement, std::source_location where) {
  if (!state_ || !state_->connection) {
    Report(where, NotOpen());
    return NotOpen();
  }
  core::Error error = state_->pool->End(std::move(state_->connection), statement);
  if (error) Report(where, error);
  return error;
}

core::Error Tx::Commit(std::source_location where) { return Finish("COMMIT", where); }

core::Error Tx::Rollback(std::source_location where) { return Finish("ROLLBACK", where); }

}  // namespace sql
