// Typed errors of the runtime. Every error names the operation it came from;
// an error about a file also names the file and keeps the system's error
// number, so that one mapping (errorText) can tell the operator in Polish
// what went wrong. what() stays a technical text for logs and tests; no
// screen shows it.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace core {

enum class ErrorKind {
  Syntax,          // expression text does not compile
  UnknownVariable,
  UnknownFunction,
  TypeMismatch,
  DivisionByZero,
  Argument,        // wrong argument count, type or range
  Io,              // a file could not be read or written
  Format,          // a file's contents are damaged or not of the expected format
  Lock,            // a lock could not be taken
  Restricted,      // an operation not allowed from stored text
  Other,
};

// What the operator is told: the kind of failure, whatever raised it.
enum class Cause {
  InUse,     // another workstation holds the file or record
  Damaged,   // the file's contents are not what they should be
  Missing,   // the file does not exist
  NoSpace,   // the disk (or the quota) is full
  ReadOnly,  // the file or its directory may not be written
  OtherIo,   // any other failure of reading or writing
  BadValue,  // a value, argument or state the operation cannot take
  Told,      // the message is already the operator's Polish text
};

class Error : public std::runtime_error {
public:
  Error(ErrorKind kind, std::string operation, std::string message)
      : std::runtime_error(operation.empty() ? message : operation + ": " + message),
        kind_(kind), operation_(std::move(operation)), message_(std::move(message)) {}
  // An error about `file`; errnum is the system's error number (0: none).
  Error(ErrorKind kind, std::string operation, std::string file, int errnum, std::string message)
      : Error(kind, std::move(operation), std::move(message)) {
    file_ = std::move(file);
    errnum_ = errnum;
  }
  ErrorKind kind() const { return kind_; }
  const std::string& operation() const { return operation_; }
  const std::string& message() const { return message_; }
  // The file concerned; empty when the error names none.
  const std::string& file() const { return file_; }
  int errnum() const { return errnum_; }
  // The cause: set explicitly, else told by the kind and the error number.
  Cause cause() const;
  Error& setCause(Cause c) {
    cause_ = static_cast<int>(c);
    return *this;
  }
  Error& setFile(std::string file) {
    file_ = std::move(file);
    return *this;
  }
  // The expression text the error arose in; empty when none is known.
  const std::string& expression() const { return expression_; }
  Error& setExpression(std::string text) {
    expression_ = std::move(text);
    what_ = std::string(std::runtime_error::what()) + " in \"" + expression_ + "\"";
    return *this;
  }
  // The technical text (for logs and tests), naming the expression when known.
  const char* what() const noexcept override {
    return what_.empty() ? std::runtime_error::what() : what_.c_str();
  }

private:
  ErrorKind kind_;
  std::string operation_;
  std::string message_;
  std::string file_;
  int errnum_ = 0;
  int cause_ = -1;
  std::string expression_;
  std::string what_;
};

// An error whose message is the operator's own Polish text.
struct ToldError : Error {
  explicit ToldError(std::string polishText, std::string file = {})
      : Error(ErrorKind::Other, {}, std::move(file), 0, std::move(polishText)) {
    setCause(Cause::Told);
  }
};

// The cause of an error number of a failed file call.
Cause causeOfErrno(int errnum);
// The cause of any exception (a core::Error, a std::system_error or
// filesystem_error by its code, a failed allocation, anything else).
Cause causeOf(const std::exception& e);
// The file an exception names: Error::file(), a filesystem_error's first
// path, else the path a technical message begins with ("/x/y.dbf: ..").
std::string fileOf(const std::exception& e);
// The standard Polish message of one failure, naming the file when known:
//   InUse    "Plik F jest ux`ywany na innym stanowisku !"
//   Damaged  "Plik F jest uszkodzony !"
//   Missing  "Brak pliku F !"; with ENOTDIR "Plik P nie jest katalogiem !",
//            P the path or the first folder on its way that is a file
//   NoSpace  "Brak miejsca na dysku na zapis pliku F !"
//   ReadOnly "Brak prawa zapisu pliku F !"
//   OtherIo  "Bl`a`d odczytu lub zapisu pliku F (bl`a`d systemu nr N) !"
//   BadValue "Niepoprawna wartos`c` - operacja przerwana !"
//   Told     the error's own text
std::string causeText(Cause cause, const std::string& file, int errnum = 0);
// causeText of an exception.
std::string errorText(const std::exception& e);

struct TypeError : Error {
  TypeError(std::string op, std::string msg) : Error(ErrorKind::TypeMismatch, std::move(op), std::move(msg)) {}
};
struct ArgumentError : Error {
  ArgumentError(std::string op, std::string msg) : Error(ErrorKind::Argument, std::move(op), std::move(msg)) {}
};
struct DivisionByZeroError : Error {
  DivisionByZeroError(std::string op, std::string msg)
      : Error(ErrorKind::DivisionByZero, std::move(op), std::move(msg)) {}
};
struct IoError : Error {
  IoError(std::string op, std::string msg) : Error(ErrorKind::Io, std::move(op), std::move(msg)) {}
  // A failed call on `file` with the system's error number; the message is
  // "file: strerror" (or "file: detail" when detail is given).
  IoError(std::string op, std::string file, int errnum, std::string detail = {});
};
struct FormatError : Error {
  FormatError(std::string op, std::string msg) : Error(ErrorKind::Format, std::move(op), std::move(msg)) {}
  // `file` is damaged: detail says how.
  FormatError(std::string op, std::string file, std::string detail)
      : Error(ErrorKind::Format, std::move(op), file, 0, file + ": " + detail) {}
};

}  // namespace core
