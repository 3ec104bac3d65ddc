// The packet simulator's controls.
#include "ResultCode.h"
#include "api/VYNClient.h"
#include "transport/VYNSimulator.h"

using namespace VYNFramework;

int initSimulator(bool enable) {
    VYNSimulator::instance()->init(enable);
    // init reports nothing back here, so SUCCESS does not prove that the simulator is on.
    return SUCCESS;
}

int setPacketLoss(int loss_rate, int second_loss_rate) {
    VYNSimulator* simulator = VYNSimulator::instance();
    const int result = simulator->set_loss_rate(loss_rate);
    // The second rate is tried only after the first was stored, and a refusal does not roll the
    // first back: (10, 150) returns INVALID_PARAM with 10 in force, while (150, 10) changes
    // neither.
    return result == SUCCESS ? simulator->set_second_loss_rate(second_loss_rate) : result;
}

int getPacketLoss(int* loss_rate, int* second_loss_rate) {
    VYNSimulator* simulator = VYNSimulator::instance();
    // Either output may be null, which lets a caller ask for one rate alone.
    if (loss_rate) *loss_rate = simulator->loss_rate();
    if (second_loss_rate) *second_loss_rate = simulator->second_loss_rate();
    return SUCCESS;
}

int setPacketDelay(int delay, int second_delay) {
    VYNSimulator::instance()->set_delays(delay, second_delay);
    return SUCCESS;
}

int getPacketDelay(int* delay, int* second_delay) {
    VYNSimulator* simulator = VYNSimulator::instance();
    if (delay) *delay = simulator->delay();
    if (second_delay) *second_delay = simulator->second_delay();
    return SUCCESS;
}
