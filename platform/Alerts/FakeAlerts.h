#pragma once

#include "platform/Alerts/Alerts.h"

#include <deque>
#include <vector>

namespace brindo {

// Alerts for tests: remembers what was shown and how. run() answers at once
// with the queued button indexes, then with `defaultAnswer`; an alert shown
// without focus waits until the test clicks one of its buttons.
class FakeAlerts final : public Alerts {
public:
    struct Unfocused {
        Alert alert;
        std::function<void(int)> answered;
        bool isAnswered = false;
    };

    int run(const Alert& alert) override
    {
        shown.push_back(alert);
        ++modalCount;
        if (answers.empty()) {
            return defaultAnswer;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void showWithoutFocus(const Alert& alert, std::function<void(int)> answered) override
    {
        shown.push_back(alert);
        unfocused.push_back({alert, std::move(answered), false});
    }

    // Answers the oldest alert shown without focus that waits; false when none does.
    bool click(int answer)
    {
        for (Unfocused& waiting : unfocused) {
            if (!waiting.isAnswered) {
                waiting.isAnswered = true;
                auto answered = waiting.answered;
                answered(answer);
                return true;
            }
        }
        return false;
    }

    // Every alert, in the order shown, whichever way.
    std::vector<Alert> shown;
    // How many of them ran modally.
    int modalCount = 0;
    // The alerts shown without focus.
    std::vector<Unfocused> unfocused;
    std::deque<int> answers;
    int defaultAnswer = 0;
};

} // namespace brindo
