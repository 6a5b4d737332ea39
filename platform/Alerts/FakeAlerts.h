#pragma once

#include "platform/Alerts/Alerts.h"

#include <deque>
#include <vector>

namespace brindo {

// Alerts for tests: remembers what was shown and answers with the queued
// button indexes, then with `defaultAnswer`.
class FakeAlerts final : public Alerts {
public:
    int run(const Alert& alert) override
    {
        shown.push_back(alert);
        if (answers.empty()) {
            return defaultAnswer;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<Alert> shown;
    std::deque<int> answers;
    int defaultAnswer = 0;
};

} // namespace brindo
