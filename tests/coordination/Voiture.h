#pragma once

#include "app/StationWindow.h"
#include "app/TestContext.h"

class QPushButton;

namespace condora {

// The "Condora - Coordination" window.
class TForm2 : public StationWindow {
 public:
  explicit TForm2(const TestContext& context);
  ~TForm2() override;

  QPushButton* Button5;  // "Quitter"

 private:
  TestContext context_;
};

}  // namespace condora
