/*
 * Converts between minutes and displayed hours, and checks typed minutes. With wzRozUr equal to 2
 * a time is one number, hours in the hundreds and minutes in the last two digits; otherwise it is
 * whole hours. NA_GODZINY and NA_MINUTY apply that form in opposite directions, and POPR_CZAS
 * tests the last two characters of a text.
 */
#include "shell/hours.hpp"

#include <cmath>
#include <string>

#include "core/numbers.hpp"
#include "core/picture.hpp"
#include "core/strings.hpp"

namespace shell {

namespace {

double numOf(const core::Value& v) { return v.isNumber() ? v.num() : 0.0; }

std::string withoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

}  // namespace

core::Value NA_GODZINY(const core::Value& minuty, const core::Value& picture, const core::Value& poPrzec,
                       int wzRozUr) {
  // A logical poPrzec overrides wzRozUr. 125 minutes give 205 with minutes shown, 2 without.
  const bool hm = poPrzec.isLogical() ? poPrzec.logical() : wzRozUr == 2;
  const double m = numOf(minuty);
  const double zwrot = core::INT(m / 60) * (hm ? 100 : 1) + (hm ? core::INT(std::fmod(m, 60.0)) : 0.0);
  if (!picture.isString() || picture.str().empty()) return core::Value::number(zwrot, -1, 0);

  std::string s = core::TRANSFORM(core::Value::number(zwrot, -1, 0), picture.str());
  for (char& c : s)
    if (c == ' ') c = '0';
  // Blanks have become zeros above; leading zeros now turn back to blanks up to the last digit
  // before the colon, so 00:05 ends as 0:05 with one blank in front.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '0') break;
    if (i + 1 == s.size() || s[i + 1] == ':') break;
    s[i] = ' ';
  }
  return core::Value(std::move(s));
}

double NA_MINUTY(const core::Value& godzina, int wzRozUr) {
  double g = 0;
  if (godzina.isString()) {
    std::string text = godzina.str();
    // Blanks in the minutes become zeros because dropping them would shift the digits: 2: 5 has to
    // read as 205, not 25.
    std::string minutes;
    if (auto colon = text.find(':'); colon != std::string::npos) {
      minutes = text.substr(colon + 1);
      for (char& c : minutes)
        if (c == ' ') c = '0';
      text.resize(colon);
    }
    g = core::VAL(withoutBlanks(text) + minutes).v;
  } else {
    g = numOf(godzina);
  }
  const double d = wzRozUr == 2 ? 100 : 1;
  return core::INT(g / d) * 60 + (wzRozUr == 2 ? core::INT(std::fmod(g, 100.0)) : 0.0);
}

bool POPR_CZAS(const core::Value& dana, const core::Value& picture, const core::Value& wymusMinuty, int wzRozUr,
               const std::function<void(std::string_view)>& message) {
  // Text passes unchecked unless minutes count, by wzRozUr or wymusMinuty, and the picture has a
  // colon.
  const bool wymus = wymusMinuty.isLogical() && wymusMinuty.logical();
  if (!(wzRozUr == 2 || wymus)) return true;
  if (!picture.isString() || picture.str().find(':') == std::string::npos) return true;
  const std::string text = core::textOr(dana);
  const double minutes = core::VAL(withoutBlanks(core::RIGHT(text, 2))).v;
  if (minutes > 60) {
    if (message) message("Z`le wprowadzona wartos`c` dla minut !");
    return false;
  }
  return true;
}

}  // namespace shell
