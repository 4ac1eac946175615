#pragma once

#include "platform/Dialogs.h"

#include <deque>
#include <functional>
#include <vector>

namespace mimora::test {

// Dialogs answered from a script the test writes in advance; every request is kept. An
// unscripted dialog is answered as dismissed.
class ScriptedDialogs final : public Dialogs {
public:
    std::deque<int> alertAnswers;
    std::deque<ChoiceAnswer> choiceAnswers;
    std::deque<QString> fileAnswers; // a null string answers "cancelled"

    std::vector<AlertRequest> alerts;
    std::vector<ChoiceRequest> choices;
    std::vector<FileRequest> files;
    // Runs while each dialog is up, as the desktop would (a dialog takes the focus).
    std::function<void()> whileShown;

    int alert(const AlertRequest& request) override {
        alerts.push_back(request);
        shown();
        return pop(alertAnswers, -1);
    }
    ChoiceAnswer choose(const ChoiceRequest& request) override {
        choices.push_back(request);
        shown();
        return pop(choiceAnswers, ChoiceAnswer{});
    }
    std::optional<QString> chooseFile(const FileRequest& request) override {
        files.push_back(request);
        shown();
        const QString answer = pop(fileAnswers, QString());
        return answer.isNull() ? std::nullopt : std::optional<QString>(answer);
    }

private:
    void shown() {
        if (whileShown)
            whileShown();
    }
    template <typename T>
    static T pop(std::deque<T>& answers, const T& fallback) {
        if (answers.empty())
            return fallback;
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

} // namespace mimora::test
