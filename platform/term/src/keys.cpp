#include "term/keys.hpp"

#include <cctype>
#include <string>

namespace term {

namespace {

std::string lower(std::string_view s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Named {
  const char* name;
  int plain, ctrl, alt;
};
constexpr Named kNamed[] = {
    {"enter", key::Enter, key::CtrlEnter, key::AltEnter},
    {"esc", key::Esc, key::Esc, key::AltEsc},
    {"ins", key::Ins, key::CtrlIns, key::AltIns},
    {"del", key::Del, key::CtrlDel, key::AltDel},
    {"bs", key::Backspace, key::CtrlBackspace, key::AltBackspace},
    {"tab", key::Tab, key::CtrlTab, 0},
    {"shifttab", key::ShiftTab, 0, 0},
    {"up", key::Up, key::CtrlUp, key::AltUp},
    {"down", key::Down, key::CtrlDown, key::AltDown},
    {"left", key::Left, key::CtrlLeft, key::AltLeft},
    {"right", key::Right, key::CtrlRight, key::AltRight},
    {"home", key::Home, key::CtrlHome, key::AltHome},
    {"end", key::End, key::CtrlEnd, key::AltEnd},
    {"pgup", key::PgUp, key::CtrlPgUp, key::AltPgUp},
    {"pgdn", key::PgDn, key::CtrlPgDn, key::AltPgDn},
    {"close", key::Close, 0, 0},
    {"space", ' ', 0, 0},
};

}  // namespace

std::optional<int> keyByName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name[0] == '#' && name.size() > 1) {
    try {
      std::size_t used = 0;
      int v = std::stoi(std::string(name.substr(1)), &used);
      if (used == name.size() - 1) return v;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }
  if (name.size() == 1) return static_cast<unsigned char>(name[0]);
  std::string n = lower(name);
  int mod = 0;  // 1 shift, 2 ctrl, 3 alt
  for (auto [prefix, m] : {std::pair{"shift+", 1}, {"ctrl+", 2}, {"alt+", 3}}) {
    std::string p = prefix;
    if (n.rfind(p, 0) == 0) {
      mod = m;
      n = n.substr(p.size());
      break;
    }
  }
  if (n.size() >= 2 && n[0] == 'f' && std::isdigit(static_cast<unsigned char>(n[1]))) {
    int f = std::atoi(n.c_str() + 1);
    if (f < 1 || f > 12 || n.size() > 3) return std::nullopt;
    switch (mod) {
      case 0: return key::F(f);
      case 1: return key::ShiftF(f);
      case 2: return key::CtrlF(f);
      default: return key::AltF(f);
    }
  }
  if (n.size() == 1) {
    char c = n[0];
    if (mod == 2 && c >= 'a' && c <= 'z') return c - 'a' + 1;
    if (mod == 3 && key::Alt(c)) return key::Alt(c);
    return std::nullopt;
  }
  for (const auto& k : kNamed) {
    if (n != k.name) continue;
    int v = mod == 0 || mod == 1 ? k.plain : mod == 2 ? k.ctrl : k.alt;
    if (v) return v;
  }
  return std::nullopt;
}

}  // namespace term
