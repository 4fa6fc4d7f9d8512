// Construction of the main window's logic and its wiring to the port and the timers.
#include "app/MainForm.h"

// Stops the three timers and sets their intervals before hooking the callbacks, so no tick left
// over from an earlier use reaches a half-wired form. The five callbacks capture `this`, so the
// destructor clears each of them; the port and the timers must therefore outlive the form, which
// still touches them there.
TMainForm::TMainForm(IMainView& view, ISerialPort& port, ITimer& modeTimer, ITimer& timeoutTimer,
                     ITimer& reconnectTimer)
    : view_(view),
      port_(port),
      modeTimer_(modeTimer),
      timeoutTimer_(timeoutTimer),
      reconnectTimer_(reconnectTimer) {
  modeTimer_.SetEnabled(false);
  modeTimer_.SetInterval(100);
  timeoutTimer_.SetEnabled(false);
  timeoutTimer_.SetInterval(5000);
  reconnectTimer_.SetEnabled(false);
  reconnectTimer_.SetInterval(1000);
  port_.OnRxChar = [this](size_t count) { ComPortRxChar(count); };
  port_.OnLost = [this](const std::string& reason) { PortLost(reason); };
  modeTimer_.OnTimer = [this] { ModeTimerTimer(); };
  timeoutTimer_.OnTimer = [this] { TimeoutTimerTimer(); };
  reconnectTimer_.OnTimer = [this] { ReconnectTimerTimer(); };
}

TMainForm::~TMainForm() {
  port_.OnRxChar = nullptr;
  port_.OnLost = nullptr;
  modeTimer_.OnTimer = nullptr;
  timeoutTimer_.OnTimer = nullptr;
  reconnectTimer_.OnTimer = nullptr;
}
