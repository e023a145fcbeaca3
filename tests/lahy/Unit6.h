#pragma once

#include "app/StationWindow.h"
#include "app/TestContext.h"

class QPushButton;

namespace condora {

// The "Condora - Lahy" window.
class TForm6 : public StationWindow {
 public:
  explicit TForm6(const TestContext& context);
  ~TForm6() override;

  QPushButton* Button2;  // "Quitter"

 private:
  TestContext context_;
};

}  // namespace condora
