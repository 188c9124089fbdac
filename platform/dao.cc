#include "platform/dao.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <thread>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file_ops.h"

namespace pellmark {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

DbError MakeError(int number, std::string description) { return DbError{number, std::move(description)}; }

// Turns an SQLite result into our error shape. Statement texts never carry
// values (they are bound), so the engine's message is safe to pass on.
DbError EngineError(sqlite3* handle, int rc) {
  std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return MakeError(kDbLocked, "Could not update; currently locked.");
    case SQLITE_NOTADB:
      return MakeError(kDbNotADatabase, "Unrecognized database format.");
    case SQLITE_READONLY:
      return MakeError(kDbReadOnly, "Cannot update. Database or object is read-only.");
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return MakeError(kDbCannotOpen, "The database cannot be opened: " + message);
    case SQLITE_CORRUPT: {
      DbError damaged = MakeError(kDbEngineError, message);
      damaged.cause = DbError::Cause::kDamaged;
      return damaged;
    }
    default:
      break;
  }
  if (message.rfind("no such table", 0) == 0) return MakeError(kDbTableNotFound, message);
  return MakeError(kDbEngineError, message);
}

// A prepared statement that finalizes itself on every way out.
}  // namespace

// One engine connection with the statements it has prepared. Statements are
// kept for reuse (the engine prepares them again by itself when the schema
// changes); they are finalized before the connection closes.
struct Database::Connection {
  Connection(sqlite3* h, const struct stat& st, bool ro)
      : handle(h), device(st.st_dev), inode(st.st_ino), read_only(ro) {}
  ~Connection() {
    for (auto& [sql, kept] : statements) sqlite3_finalize(kept.stmt);
    sqlite3_close_v2(handle);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* const handle;
  // The file the connection was opened on, and whether only for reading.
  const dev_t device;
  const ino_t inode;
  const bool read_only;
  // Looked up by the statement text as the caller has it, without a copy.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  struct Kept {
    sqlite3_stmt* stmt;
    uint64_t serial;
  };
  std::unordered_map<std::string, Kept, TextHash, std::equal_to<>> statements;
};

namespace {

using Connection = Database::Connection;

constexpr size_t kMaxCachedStatements = 32;

// A statement in use: a cached one is reset and unbound when done, any other
// finalized.
class Statement {
 public:
  ~Statement() {
    if (cached_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    } else {
      sqlite3_finalize(stmt_);
    }
  }
  sqlite3_stmt** out() { return &stmt_; }
  sqlite3_stmt* get() const { return stmt_; }
  uint64_t serial() const { return serial_; }
  void set_serial(uint64_t serial) { serial_ = serial; }
  void set_cached(sqlite3_stmt* stmt) {
    stmt_ = stmt;
    cached_ = true;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  uint64_t serial_ = 0;
  bool cached_ = false;
};

// Tells every compiled statement from every other, also one that reuses a
// finalized statement's memory.
uint64_t NextStatementSerial() {
  static std::atomic<uint64_t> serial{0};
  return ++serial;
}

bool OnlyBlanksOrSemicolons(const char* p, const char* end) {
  for (; p < end && *p != '\0'; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') return false;
  }
  return true;
}

// Compiles `sql` (or takes it from the connection's cache) into `*stmt`.
DbError Compile(Connection* connection, std::string_view sql, Statement* stmt) {
  if (auto it = connection->statements.find(sql); it != connection->statements.end()) {
    stmt->set_cached(it->second.stmt);
    stmt->set_serial(it->second.serial);
    return DbError{};
  }
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(connection->handle, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, stmt->out(), &tail);
  if (rc != SQLITE_OK) return EngineError(connection->handle, rc);
  if (stmt->get() == nullptr) return MakeError(kDbEngineError, "Invalid SQL statement.");
  stmt->set_serial(NextStatementSerial());
  // One statement per call: anything after it would run unseen.
  if (tail != nullptr && !OnlyBlanksOrSemicolons(tail, sql.data() + sql.size())) {
    return MakeError(kDbTrailingText, "Characters found after end of SQL statement.");
  }
  if (connection->statements.size() < kMaxCachedStatements) {
    connection->statements.emplace(std::string(sql), Connection::Kept{stmt->get(), stmt->serial()});
    stmt->set_cached(stmt->get());
  }
  return DbError{};
}

DbError Prepare(Connection* connection, std::string_view sql, const std::vector<DbValue>& params,
                Statement* stmt) {
  sqlite3* handle = connection->handle;
  DbError compiled = Compile(connection, sql, stmt);
  if (!compiled.ok()) return compiled;
  int rc = SQLITE_OK;
  if (sqlite3_bind_parameter_count(stmt->get()) != static_cast<int>(params.size())) {
    return MakeError(kDbEngineError, "Wrong number of parameters.");
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const DbValue& v = params[i];
    int index = static_cast<int>(i) + 1;
    switch (v.kind()) {
      case DbValue::Kind::kEmpty:
      case DbValue::Kind::kNull:
        rc = sqlite3_bind_null(stmt->get(), index);
        break;
      case DbValue::Kind::kInteger:
        rc = sqlite3_bind_int64(stmt->get(), index, v.integer());
        break;
      case DbValue::Kind::kReal:
        rc = sqlite3_bind_double(stmt->get(), index, v.real());
        break;
      case DbValue::Kind::kText:
        // The 64-bit length: a text past int's range is refused by the
        // engine as too big, not cut. Not copied: the caller's values
        // outlive every step of the statement, whose bindings are cleared
        // before it is let go.
        rc = sqlite3_bind_text64(stmt->get(), index, v.text().data(), v.text().size(), SQLITE_STATIC,
                                 SQLITE_UTF8);
        break;
    }
    if (rc != SQLITE_OK) return EngineError(handle, rc);
  }
  return DbError{};
}

// Values are read where the engine holds them (sqlite3_column_value): one
// lookup per value rather than one per property. Connections are opened
// without their mutex, so none is used by two threads at once anyway.

// The bytes of a text (as UTF-8) or blob value.
void ValueBytes(sqlite3_value* value, int type, std::string* out) {
  const void* bytes = type == SQLITE_BLOB ? sqlite3_value_blob(value) : sqlite3_value_text(value);
  if (bytes == nullptr) {  // an empty value
    out->clear();
    return;
  }
  out->assign(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_value_bytes(value)));
}

DbValue ColumnValue(sqlite3_stmt* stmt, int column) {
  sqlite3_value* value = sqlite3_column_value(stmt, column);
  const int type = sqlite3_value_type(value);
  switch (type) {
    case SQLITE_NULL:
      return DbValue::Null();
    case SQLITE_INTEGER:
      return DbValue::Integer(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
      return DbValue::Real(sqlite3_value_double(value));
    default: {
      std::string bytes;
      ValueBytes(value, type, &bytes);
      return DbValue::Text(std::move(bytes));
    }
  }
}

// A real number as the original programs wrote it: up to 15 significant
// digits, no trailing zeros; printf's "%.15G", which to_chars follows at a
// fraction of the cost.
std::string RealText(double value) {
  char buffer[40];
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::transform(buffer, end.ptr, buffer,
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return std::string(buffer, end.ptr);
}

// A database file starts with this header; an empty file is an empty
// database. Checking it here is far cheaper than a statement, which would take
// the file's locks.
bool HasDatabaseHeader(const std::string& path, off_t size) {
  if (size == 0) return true;
  static constexpr char kHeader[16] = "SQLite format 3";
  char header[16] = {};
  int fd = -1;
  if (int error = OpenRegularFile(path, O_RDONLY, &fd); error != kVbOk) {
    return error != kVbPathFileAccess;  // else let the engine report why it cannot open it
  }
  ssize_t got = ::pread(fd, header, sizeof header, 0);
  ::close(fd);
  return got == static_cast<ssize_t>(sizeof header) && std::memcmp(header, kHeader, sizeof header) == 0;
}

// Idle connections kept between operations. Every operation still opens and
// closes its database as far as callers can tell, and an idle connection holds
// no lock, so the payment product is never kept out; what is kept is the
// engine's parsed schema, whose reading would otherwise cost more than the
// operation itself. The engine checks its cache against a change counter in
// the file's header, which a file copied over the database in place can share
// with the old contents; so a connection is reused only while the file is the
// very one it was opened on (device and inode: the open descriptor keeps a
// replaced file's inode from being reused) with the size and modification time
// it had when the connection was let go, and only while the file's permission
// to write still matches how the connection was opened.
struct FileState {
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;

  explicit FileState(const struct stat& st)
      : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim) {}
  bool operator==(const FileState& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

struct IdleConnection {
  std::string path;
  FileState state;
  std::unique_ptr<Connection> connection;
};

constexpr size_t kMaxIdleConnections = 4;

// Opened on the window thread and on the void command's own thread.
std::atomic<uint64_t> open_count{0};

std::vector<IdleConnection>& IdleConnections() {
  static std::vector<IdleConnection> idle;
  return idle;
}

// Root may write any file; a file without a write bit still counts as
// read-only, as the product's users mean it.
bool MayWrite(const std::string& path, const struct stat& st) {
  return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

std::unique_ptr<Connection> TakeIdleConnection(const std::string& path, const struct stat& st) {
  auto& idle = IdleConnections();
  for (auto it = idle.begin(); it != idle.end(); ++it) {
    if (it->path != path) continue;
    std::unique_ptr<Connection> connection = std::move(it->connection);
    const bool same = it->state == FileState(st) && connection->read_only == !MayWrite(path, st);
    idle.erase(it);
    return same ? std::move(connection) : nullptr;
  }
  return nullptr;
}

// Keeps `connection` for the next Open of `path`, unless the file there is no
// longer the one it was opened on.
void ReturnIdleConnection(const std::string& path, std::unique_ptr<Connection> connection) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || st.st_dev != connection->device || st.st_ino != connection->inode) return;
  auto& idle = IdleConnections();
  // One connection per file; the oldest goes when the pool is full.
  for (auto it = idle.begin(); it != idle.end();) {
    if (it->path == path || idle.size() >= kMaxIdleConnections) {
      it = idle.erase(it);
    } else {
      ++it;
    }
  }
  idle.push_back({path, FileState(st), std::move(connection)});
}

}  // namespace

void Database::CloseIdleConnections() { IdleConnections().clear(); }

uint64_t Database::OpenCount() { return open_count.load(); }

DbValue DbValue::Null() {
  DbValue v;
  v.kind_ = Kind::kNull;
  return v;
}

DbValue DbValue::Integer(int64_t value) {
  DbValue v;
  v.kind_ = Kind::kInteger;
  v.integer_ = value;
  return v;
}

DbValue DbValue::Real(double value) {
  DbValue v;
  v.kind_ = Kind::kReal;
  v.real_ = value;
  return v;
}

DbValue DbValue::Text(std::string value) {
  DbValue v;
  v.kind_ = Kind::kText;
  v.text_ = std::move(value);
  return v;
}

std::string DbValue::ToText() const {
  switch (kind_) {
    case Kind::kEmpty:
    case Kind::kNull:
      return "";
    case Kind::kInteger:
      return std::to_string(integer_);
    case Kind::kReal:
      return RealText(real_);
    case Kind::kText:
      return text_;
  }
  return "";
}

std::string QuoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

Recordset::Recordset(std::vector<std::string> names, std::vector<std::vector<DbValue>> rows)
    : names_(std::move(names)), rows_(std::move(rows)) {}

bool Recordset::MoveFirst() {
  position_ = 0;
  return !rows_.empty();
}

bool Recordset::MoveLast() {
  position_ = static_cast<int64_t>(rows_.size()) - 1;
  if (rows_.empty()) position_ = 0;
  return !rows_.empty();
}

bool Recordset::MoveNext() {
  if (!Eof()) ++position_;
  return !Eof();
}

bool Recordset::MovePrevious() {
  if (position_ >= 0) --position_;
  return position_ >= 0 && !Eof();
}

DbError Recordset::Field(int index, DbValue* value) const {
  if (index < 0 || index >= FieldCount()) {
    return MakeError(kDbItemNotFound, "Item not found in this collection.");
  }
  if (Bof() || Eof()) return MakeError(kDbNoCurrentRecord, "No current record.");
  *value = rows_[position_][index];
  return DbError{};
}

DbError Recordset::Field(std::string_view name, DbValue* value) const {
  for (int i = 0; i < FieldCount(); ++i) {
    if (EqualsIgnoreCase(names_[i], name)) return Field(i, value);
  }
  return MakeError(kDbItemNotFound, "Item not found in this collection.");
}

int RowView::FieldCount() const { return sqlite3_column_count(stmt_); }

int RowView::FieldIndex(std::string_view name) const {
  for (int i = 0; i < FieldCount(); ++i) {
    const char* field = sqlite3_column_name(stmt_, i);
    if (field != nullptr && EqualsIgnoreCase(field, name)) return i;
  }
  return -1;
}

RowView::Layout RowView::layout() const {
  return Layout{statement_, sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0)};
}

bool RowView::Text(int index, std::string* text) const {
  sqlite3_value* value = sqlite3_column_value(stmt_, index);
  const int type = sqlite3_value_type(value);
  switch (type) {
    case SQLITE_NULL:
      text->clear();
      return false;
    case SQLITE_INTEGER:
      *text = std::to_string(sqlite3_value_int64(value));
      return true;
    case SQLITE_FLOAT:
      *text = RealText(sqlite3_value_double(value));
      return true;
    default:
      ValueBytes(value, type, text);
      return true;
  }
}

DbValue RowView::Value(int index) const { return ColumnValue(stmt_, index); }

DbError RowFields::Text(const RowView& row, std::string_view name, std::string* text, bool* is_null) {
  const int index = IndexOf(row, name);
  if (index < 0) return MakeError(kDbItemNotFound, "Item not found in this collection.");
  *is_null = !row.Text(index, text);
  return DbError{};
}

DbError RowFields::Value(const RowView& row, std::string_view name, DbValue* value) {
  const int index = IndexOf(row, name);
  if (index < 0) return MakeError(kDbItemNotFound, "Item not found in this collection.");
  *value = row.Value(index);
  return DbError{};
}

int RowFields::IndexOf(const RowView& row, std::string_view name) {
  if (const RowView::Layout layout = row.layout(); layout != layout_) {
    layout_ = layout;
    for (Position& p : positions_) p.index = -1;  // each found again when asked for
  }
  Position& at = Find(name);
  if (at.index < 0) at.index = row.FieldIndex(name);
  return at.index;
}

RowFields::Position& RowFields::Find(std::string_view name) {
  for (size_t k = 0; k < positions_.size(); ++k) {
    const size_t i = (next_ + k) % positions_.size();
    if (positions_[i].name == name) {
      next_ = i + 1;
      return positions_[i];
    }
  }
  next_ = positions_.size() + 1;
  return positions_.emplace_back(Position{std::string(name), -1});
}

Database::Database(std::unique_ptr<Connection> connection, std::string path)
    : connection_(std::move(connection)), path_(std::move(path)) {}

Database::~Database() {
  // A connection left inside a transaction is closed, which rolls it back.
  if (sqlite3_get_autocommit(connection_->handle) == 0) return;
  // The next user of the connection starts with the default wait.
  sqlite3_busy_timeout(connection_->handle, kBusyTimeoutMs);
  ReturnIdleConnection(path_, std::move(connection_));
}

void Database::SetBusyWait(int ms, std::function<void()> waiting) {
  own_wait_ = true;
  busy_ms_ = ms;
  waiting_ = std::move(waiting);
  ApplyBusyWait();
}

void Database::ApplyBusyWait() {
  if (own_wait_) {
    sqlite3_busy_handler(connection_->handle, &Database::OnBusy, this);
  } else {
    sqlite3_busy_timeout(connection_->handle, kBusyTimeoutMs);
  }
}

// Tries again every 2 ms: a program that commits every few milliseconds
// leaves short gaps, which the engine's own lengthening sleeps would miss.
int Database::OnBusy(void* self, int tries) {
  auto* db = static_cast<Database*>(self);
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  if (tries == 0) db->busy_since_ns_ = now();
  if (now() - db->busy_since_ns_ >= int64_t{db->busy_ms_} * 1000000) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (db->waiting_) db->waiting_();
  return 1;
}

DbError Database::Open(const std::string& path, std::unique_ptr<Database>* db) {
  db->reset();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return MakeError(kDbFileNotFound, "Could not find file '" + path + "'.");
    }
    return MakeError(kDbCannotOpen, "The database cannot be opened: " + std::string(std::strerror(errno)));
  }
  if (!S_ISREG(st.st_mode) || !HasDatabaseHeader(path, st.st_size)) {
    return MakeError(kDbNotADatabase, "Unrecognized database format.");
  }

  if (std::unique_ptr<Connection> idle = TakeIdleConnection(path, st)) {
    db->reset(new Database(std::move(idle), path));
    ++open_count;
    return DbError{};
  }
  const bool read_only = !MayWrite(path, st);
  sqlite3* handle = nullptr;
  // No CREATE flag and no URI names: the path is taken literally and a file
  // that vanished meanwhile is not made anew.
  auto failed = [&handle](int rc) {
    DbError error = EngineError(handle, rc);
    sqlite3_close_v2(handle);
    return error;
  };
  int rc = sqlite3_open_v2(path.c_str(), &handle,
                           (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return failed(rc);
  // The engine reads the schema only at the first statement; a damaged file
  // with a sound header would open and then fail every command after it. The
  // schema read here stays with the connection, so later statements do not
  // pay for it again. It runs before any busy wait: a database another
  // program holds locked still opens, and its first statement waits.
  rc = sqlite3_exec(handle, "SELECT 1 FROM sqlite_master LIMIT 0", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) return failed(rc);
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  sqlite3_extended_result_codes(handle, 1);
  db->reset(new Database(std::make_unique<Connection>(handle, st, read_only), path));
  ++open_count;
  return DbError{};
}

DbError Database::RunInTransaction(const std::function<DbError()>& work, TransactionLock lock) {
  // The longer wait holds for this transaction only; single statements keep
  // the short one.
  sqlite3_busy_timeout(connection_->handle, kTransactionBusyMs);
  DbError error = Execute(lock == TransactionLock::kExclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", {});
  if (error.ok()) error = work();
  if (error.ok()) error = Execute("COMMIT", {});
  if (!error.ok() && sqlite3_get_autocommit(connection_->handle) == 0) Execute("ROLLBACK", {});
  ApplyBusyWait();
  return error;
}

bool Database::InTransaction() const { return sqlite3_get_autocommit(connection_->handle) == 0; }

DbError Database::OpenRecordset(std::string_view sql, const std::vector<DbValue>& params,
                                std::unique_ptr<Recordset>* rs) {
  rs->reset();
  Statement stmt;
  DbError error = Prepare(connection_.get(), sql, params, &stmt);
  if (!error.ok()) return error;
  // The first step comes before the column names: a kept statement is
  // compiled anew there when another connection changed the schema.
  int rc = sqlite3_step(stmt.get());
  int columns = sqlite3_column_count(stmt.get());
  std::vector<std::string> names;
  names.reserve(columns);
  for (int c = 0; c < columns; ++c) {
    const char* name = sqlite3_column_name(stmt.get(), c);
    names.emplace_back(name ? name : "");
  }
  std::vector<std::vector<DbValue>> rows;
  for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt.get())) {
    std::vector<DbValue> row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) row.push_back(ColumnValue(stmt.get(), c));
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return EngineError(connection_->handle, rc);
  *rs = std::make_unique<Recordset>(std::move(names), std::move(rows));
  return DbError{};
}

DbError Database::ReadRows(std::string_view sql, const std::vector<DbValue>& params,
                           const std::function<bool(const RowView&)>& row) {
  Statement stmt;
  DbError error = Prepare(connection_.get(), sql, params, &stmt);
  if (!error.ok()) return error;
  const RowView view(stmt.get(), stmt.serial());
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    if (!row(view)) return DbError{};
  }
  if (rc != SQLITE_DONE) return EngineError(connection_->handle, rc);
  return DbError{};
}

namespace {

// The row id at which the slice after the one starting at `from` starts;
// none when that slice is the last.
DbError NextSlice(Connection* connection, const std::string& sql, int64_t from, int rows,
                  std::optional<int64_t>* next) {
  next->reset();
  Statement stmt;
  DbError error = Prepare(connection, sql, {DbValue::Integer(from), DbValue::Integer(rows)}, &stmt);
  if (!error.ok()) return error;
  const int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_ROW) *next = sqlite3_column_int64(stmt.get(), 0);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return EngineError(connection->handle, rc);
  return DbError{};
}

}  // namespace

DbError Database::RowIdName(std::string_view table, std::string* name) {
  Statement columns;
  DbError error = Prepare(connection_.get(), "SELECT * FROM " + std::string(table), {}, &columns);
  if (!error.ok()) return error;
  const int count = sqlite3_column_count(columns.get());
  const auto is_column = [&](std::string_view candidate) {
    for (int c = 0; c < count; ++c) {
      const char* column = sqlite3_column_name(columns.get(), c);
      if (column != nullptr && EqualsIgnoreCase(column, candidate)) return true;
    }
    return false;
  };
  DbError none = MakeError(kDbEngineError, "The table " + std::string(table) + " has no row ids to walk by.");
  none.cause = DbError::Cause::kNoRowIds;
  // The engine may give a view's rows ids of its own making, which say
  // nothing about where a row stands.
  std::string bare;
  if (table.size() >= 2 && table.front() == '"' && table.back() == '"') {
    for (size_t i = 1; i + 1 < table.size(); ++i) {
      if (table[i] == '"') ++i;  // a doubled quote stands for one
      bare.push_back(table[i]);
    }
  } else {
    bare = std::string(table);
  }
  bool view = false;
  error = ReadRows("SELECT 1 FROM sqlite_master WHERE type = 'view' AND name = ? COLLATE NOCASE",
                   {DbValue::Text(bare)}, [&](const RowView&) { return !(view = true); });
  if (!error.ok()) return error;
  if (view) return none;
  for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
    if (is_column(candidate)) continue;
    // A view or a table without row ids knows no such name either.
    Statement probe;
    error = Prepare(connection_.get(), "SELECT " + std::string(candidate) + " FROM " + std::string(table) + " LIMIT 0",
                    {}, &probe);
    if (!error.ok()) return error.description.rfind("no such column", 0) == 0 ? none : error;
    *name = candidate;
    return DbError{};
  }
  return none;
}

namespace {

// The first and last row id of the rows `sql` gives; none for no rows.
DbError RowIdRange(Connection* connection, const std::string& sql, std::optional<std::pair<int64_t, int64_t>>* range) {
  range->reset();
  Statement stmt;
  DbError error = Prepare(connection, sql, {}, &stmt);
  if (!error.ok()) return error;
  const int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_ROW && sqlite3_column_type(stmt.get(), 0) != SQLITE_NULL) {
    *range = std::pair{sqlite3_column_int64(stmt.get(), 0), sqlite3_column_int64(stmt.get(), 1)};
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return EngineError(connection->handle, rc);
  return DbError{};
}

}  // namespace

DbError Database::ScanTable(std::string_view table, std::string_view condition, const std::vector<DbValue>& params,
                            const std::function<bool(const RowView&)>& row,
                            const std::function<void(double)>& progress) {
  std::string id;
  DbError error = RowIdName(table, &id);
  if (!error.ok()) return error;
  const std::string from_table = " FROM " + std::string(table);
  const std::string next_sql = "SELECT " + id + from_table + " WHERE " + id + " >= ? ORDER BY " + id +
                               " LIMIT 1 OFFSET ?";
  std::string last_sql = "SELECT *" + from_table + " WHERE ";
  if (!condition.empty()) last_sql += "(" + std::string(condition) + ") AND ";
  last_sql += id + " >= ?";
  const std::string slice_sql = last_sql + " AND " + id + " < ?";
  std::optional<std::pair<int64_t, int64_t>> range;
  if (progress) {
    error = RowIdRange(connection_.get(),
                       "SELECT (SELECT " + id + from_table + " ORDER BY " + id + " LIMIT 1), (SELECT " + id +
                           from_table + " ORDER BY " + id + " DESC LIMIT 1)",
                       &range);
    if (!error.ok()) return error;
  }
  bool more = true;
  const auto pass_on = [&](const RowView& view) { return more = row(view); };
  // Each statement is a read of its own: the lock goes with its end. A
  // slice that held it too long (a slow machine, a costly condition) makes
  // the next one smaller, down to kFewestRowsPerSlice.
  int rows_per_slice = kRowsPerSlice;
  for (int64_t from = std::numeric_limits<int64_t>::min();;) {
    std::optional<int64_t> next;
    error = NextSlice(connection_.get(), next_sql, from, rows_per_slice, &next);
    if (!error.ok()) return error;
    std::vector<DbValue> bound = params;
    bound.push_back(DbValue::Integer(from));
    if (next) bound.push_back(DbValue::Integer(*next));
    const auto started = std::chrono::steady_clock::now();
    error = ReadRows(next ? slice_sql : last_sql, bound, pass_on);
    if (!error.ok() || !more || !next) return error;
    const auto took = std::chrono::steady_clock::now() - started;
    if (took > kLongestSlice) {
      rows_per_slice = std::max(kFewestRowsPerSlice, rows_per_slice / 2);
    } else if (took < kLongestSlice / 4) {
      rows_per_slice = std::min(kRowsPerSlice, rows_per_slice * 2);
    }
    from = *next;
    if (range && range->second > range->first) {
      progress(std::min(1.0, static_cast<double>(from - range->first) / static_cast<double>(range->second - range->first)));
    }
  }
}

DbError Database::Execute(std::string_view sql, const std::vector<DbValue>& params,
                          int64_t* rows_affected) {
  if (rows_affected != nullptr) *rows_affected = 0;
  Statement stmt;
  DbError error = Prepare(connection_.get(), sql, params, &stmt);
  if (!error.ok()) return error;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return EngineError(connection_->handle, rc);
  if (rows_affected != nullptr) *rows_affected = sqlite3_changes64(connection_->handle);
  return DbError{};
}

}  // namespace pellmark
