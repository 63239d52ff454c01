// Typed errors of the runtime. Every error names the operation it came from.
#pragma once

#include <stdexcept>
#include <string>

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

class Error : public std::runtime_error {
public:
  Error(ErrorKind kind, std::string operation, std::string message)
      : std::runtime_error(operation.empty() ? message : operation + ": " + message),
        kind_(kind), operation_(std::move(operation)), message_(std::move(message)) {}
  ErrorKind kind() const { return kind_; }
  const std::string& operation() const { return operation_; }
  const std::string& message() const { return message_; }

private:
  ErrorKind kind_;
  std::string operation_;
  std::string message_;
};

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
};
struct FormatError : Error {
  FormatError(std::string op, std::string msg) : Error(ErrorKind::Format, std::move(op), std::move(msg)) {}
};

}  // namespace core
