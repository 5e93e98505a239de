#pragma once

#include "TOVICore/Features/UsageStatsStore.h"
#include "TOVICore/Support/Calendar.h"

#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

namespace tovi::test {

// Writes statistics as the input method records them: activity records of
// days before today and word-count files of 25 words with known pinyin.
class UsageFixture {
public:
    explicit UsageFixture(const UsageStatsStore& store) : store_(store) {}

    // Days up to today: two commits a day over seven applications and the
    // hours, every eleventh day without typing. Adds to what is there.
    void writeActivity(int days) const {
        static constexpr std::array<const char*, 7> apps{
            "com.apple.Notes",  "com.tencent.xinWeChat", "com.microsoft.VSCode", "com.apple.Safari",
            "com.google.Chrome", "com.apple.mail",        "org.telegram.desktop"};
        for (int back = 0; back < days; ++back) {
            if (back % 11 == 5) continue;
            DayActivity activity;
            activity.add(20 + (back * 37) % 300, back % 5, (9 + back * 7) % 24, std::string(apps[back % 7]));
            activity.add(10 + (back * 13) % 90, 1, (21 + back) % 24, std::string(apps[(back * 3) % 7]));
            store_.mergeActivity(activity, day(back));
        }
    }

    // The first `count` words on that day, counted count + 1, count + 1,
    // count, count − 1 … (the first two equal), and the extra counts.
    void writeWords(int back, int count, const UsageStatsStore::Counts& extra = {}) const {
        UsageStatsStore::Counts counts = extra;
        for (int index = 0; index < count; ++index) counts[words[size_t(index)]] = count + 1 - std::max(0, index - 1);
        store_.merge(counts, day(back));
    }

    static QString word(int index) { return QString::fromUtf8(words[size_t(index)]); }
    // The code of the first word in a full-pinyin table.
    static QString code(int index) { return index == 0 ? QStringLiteral("shijie") : QString(); }

    std::string day(int back) const {
        return UsageStatsStore::dayKey(*calendar_.addingDays(std::chrono::system_clock::now(), -back), calendar_);
    }

private:
    // In code-point order where counts tie: 世 (U+4E16) before 你 (U+4F60).
    static constexpr std::array<const char*, 25> words{
        "世界", "你好", "输入", "中文", "方案", "词库", "拼音", "键盘", "候选", "统计", "设置", "外观", "短语",
        "应用", "时间", "今天", "明天", "朋友", "工作", "学习", "电脑", "手机", "天气", "音乐", "咖啡"};

    const UsageStatsStore& store_;
    Calendar calendar_ = Calendar::current();
};

} // namespace tovi::test
