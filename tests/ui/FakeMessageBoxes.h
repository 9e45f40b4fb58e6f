// Message boxes for tests: remember what they were to show and answer at once.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/MessageBoxes.h"

namespace vorma::test {

struct FakeMessageBoxes : IMessageBoxes {
    std::vector<std::pair<BoxIcon, QString>> shown;
    // "caption|text" of each question and each information box.
    std::vector<std::string> asked;
    std::vector<std::string> informed;
    bool answerOk = true;

    void Show(BoxIcon icon, const QString& text) override { shown.emplace_back(icon, text); }
    bool AskOkCancel(QWidget*, const QString& caption, const QString& text) override {
        asked.push_back((caption + "|" + text).toStdString());
        return answerOk;
    }
    void Inform(QWidget*, const QString& caption, const QString& text) override {
        informed.push_back((caption + "|" + text).toStdString());
    }
    // The text of each Retry/Discard question; `retry` gives each answer.
    std::vector<QString> retries;
    std::function<bool()> retry = [] { return false; };
    bool AskRetry(const QString& text) override {
        retries.push_back(text);
        return retry();
    }
    // Yes/No questions wait here until the test answers them.
    std::vector<std::pair<QString, std::function<void(bool)>>> yesNo;
    void AskYesNo(const QString& text, std::function<void(bool)> answer) override {
        yesNo.emplace_back(text, std::move(answer));
    }
};

}  // namespace vorma::test
