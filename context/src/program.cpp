/*
 * Builds the program's objects in dependency order, each from those before it, and destroys them
 * in reverse.
 */
#include "context/program.hpp"

#include "expr/compiler.hpp"

namespace context {

Program::Program(ProgramOptions o) {
  con_ = std::make_unique<term::Console>(std::move(o.backend));
  ui_ = std::make_unique<ui::Ui>(*con_);
  o.runtime.ui = ui_.get();
  // Copied before o.runtime is moved from, because App needs the root later.
  const std::filesystem::path root = o.runtime.root;
  rt_ = std::make_unique<suite::Runtime>(std::move(o.runtime));
  suite::Runtime& rt = *rt_;
  reader_ = std::make_unique<ui::Reader>(*ui_, [&rt](std::string_view text) {
    expr::Expr e = expr::Expr::compile(text);
    // The expression is compiled once and captured by value; each call evaluates it against the
    // runtime's current context.
    return std::function<core::Value()>([&rt, e] { return e.eval(rt.context()); });
  });
  rt.context().lastKey = [con = con_.get()] { return con->lastKey(); };
  rt.login(rt.operatorName(), "");
  app_ = std::make_unique<App>(rt, *ui_, *reader_, root, std::move(o.menuFile));
  // Runs last, since registrations receive the finished App with the operator already logged in.
  if (o.registerSubsystems) o.registerSubsystems(*app_);
}

Program::~Program() {
  app_.reset();
  reader_.reset();
  rt_.reset();
  ui_.reset();
  con_.reset();
}

}  // namespace context
