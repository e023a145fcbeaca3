#include "tests/lahy/Unit6.h"

#include <QPushButton>

#include "app/Style.h"

namespace condora {

TForm6::TForm6(const TestContext& context) : context_(context) {
  SetUpWindow(this, QStringLiteral("Condora - Lahy"), 607, 457);
  Button2 = MakeButton(this, QStringLiteral("Quitter"), 450, 360, 63, 25);
  connect(Button2, &QPushButton::clicked, this, [this] { close(); });
}

TForm6::~TForm6() = default;

}  // namespace condora
