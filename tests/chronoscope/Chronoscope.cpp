#include "tests/chronoscope/Chronoscope.h"

#include <QPushButton>

#include "app/Style.h"

namespace condora {

TForm4::TForm4(const TestContext& context) : context_(context) {
  SetUpWindow(this, QStringLiteral("Condora - Chronoscope"), 672, 427);
  Button7 = MakeButton(this, QStringLiteral("Quitter"), 552, 344, 75, 25);
  connect(Button7, &QPushButton::clicked, this, [this] { close(); });
}

TForm4::~TForm4() = default;

}  // namespace condora
