#pragma once

#include "app/StationWindow.h"
#include "app/TestContext.h"

class QPushButton;

namespace condora {

// The "Condora - Chronoscope" window.
class TForm4 : public StationWindow {
 public:
  explicit TForm4(const TestContext& context);
  ~TForm4() override;

  QPushButton* Button7;  // "Quitter"

 private:
  TestContext context_;
};

}  // namespace condora
