#pragma once

#include <QString>
#include <optional>

namespace condora {

// The eight channel readouts of the external input box (channels 1 to 8),
// each the channel's latest voltage in millivolts as decimal text, "0" at
// start-up. An input box reader writes them on the UI thread; the settings
// window reads them.
class InputChannels {
 public:
  static constexpr int kChannelCount = 8;

  virtual ~InputChannels() = default;
  virtual QString Readout(int channel) const = 0;
  virtual void SetReadout(int channel, const QString& millivolts) = 0;
};

// The channel a control's channel field names: exactly one of the texts "1"
// to "8"; anything else (a blank, a leading zero, a sign, a space) names none.
inline std::optional<int> ResolveChannel(const QString& field) {
  if (field.size() == 1 && field[0] >= u'1' && field[0] <= u'8') {
    return field[0].unicode() - u'0';
  }
  return std::nullopt;
}

}  // namespace condora
