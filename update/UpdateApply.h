#pragma once

#include "platform/Platform.h"

#include <juce_core/juce_core.h>

namespace hubupdate
{
/** The texts an apply may end with. */
struct ApplyText
{
    static juce::String applying();           ///< "正在应用更新…"
    static juce::String noStagedPackage();    ///< "暂存包不存在"
    static juce::String unsupportedPackage(); ///< "不支持的更新包类型"
    static juce::String unpackFailed();       ///< "解压失败"
    static juce::String noProgramFile();      ///< the package lacks the program file
    static juce::String cannotMoveProgram();  ///< "无法替换运行中的程序（请关闭后重试）"
    static juce::String copyFailed();         ///< "替换文件失败"
    static juce::String restartFailed();      ///< the new program did not start
};

/** The backup of a program file: its name without extension + ".exe.old", next to it. */
juce::File backupFileOf (const juce::File& programFile);

/**
    Replaces the program's files with the staged package of the version and starts
    the new program from its file, without a shell and without any descriptor of this
    process. Returns an empty text when the new program was started (the caller then
    quits), otherwise the failure text:

    - nothing is touched when there is no staged package of the version, when it is
      not a ".zip", when it does not unpack or lacks the program file at its top
      level, or when the program file cannot be moved to its backup;
    - when copying an entry fails, the program file comes back from its backup
      (entries copied before stay);
    - when every entry was copied but the new program could not be started, the new
      files stay and the text says so.

    Entries keep their permission bits. Each file is written under a temporary name
    next to its target and then renamed over it, so no target is ever half written.
*/
juce::String applyUpdate (const juce::String& version, const juce::File& stagingFolder, const juce::File& programFile,
                          Platform& platform);
} // namespace hubupdate
