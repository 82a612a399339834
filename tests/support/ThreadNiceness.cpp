/*
 * Collects one nice value per directory in /proc/self/task, so threads that start or end during
 * the walk may or may not be counted.
 */
#include "support/ThreadNiceness.h"

#include <QDir>
#include <QString>

#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

std::vector<int> threadNiceness()
{
    std::vector<int> values;
    for (const QString& id : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream stat(("/proc/self/task/" + id + "/stat").toStdString());
        std::string line;
        // With the name cut off at the last ')', the first field read is number 3, so seventeen
        // reads end on field 19.
        if (!std::getline(stat, line))
            continue; // the thread ended meanwhile
        // Field 19 counts from after the command name, which is in parentheses.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; ++i) {
        }
        values.push_back(std::stoi(field));
    }
    return values;
}

}
