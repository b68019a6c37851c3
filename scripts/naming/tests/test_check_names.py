#!/usr/bin/env python3
"""scripts/check-names on its fixtures: the good folder passes, every fault in the bad folder is
reported, and the checks that need no compiler agree with what the source says."""

import importlib.machinery
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.realpath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
SCRIPT = os.path.realpath(os.path.join(HERE, "..", "..", "check-names"))


def load_script():
    # The script has no .py ending, so it is loaded through an explicit source loader.
    module = types.ModuleType("check_names")
    module.__file__ = SCRIPT
    importlib.machinery.SourceFileLoader("check_names", SCRIPT).exec_module(module)
    return module


def qt_flags():
    out = subprocess.run(["pkg-config", "--cflags", "Qt6Widgets"], stdout=subprocess.PIPE,
                         text=True, check=True).stdout
    return shlex.split(out)


def run_check(root, build=None, extra=()):
    """Runs the script on a fixture folder with a compilation database of its .cpp files (in
    build, or in a folder of its own)."""
    if build is None:
        with tempfile.TemporaryDirectory() as scratch:
            return run_check(root, scratch, extra)
    flags = ["-std=c++20", "-fPIC", "-I" + os.path.join(FIXTURES, "external")] + qt_flags()
    flags += ["-I" + folder for folder, _, _ in os.walk(root)]
    entries = []
    for folder, _, files in os.walk(root):
        for f in files:
            if f.endswith(".cpp"):
                path = os.path.join(folder, f)
                entries.append({"directory": build, "file": path,
                                "arguments": ["c++"] + flags + ["-c", path, "-o", "x.o"]})
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump(entries, f)
    proc = subprocess.run([sys.executable, SCRIPT, "--root", root, "--build", build] + list(extra),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return proc.returncode, proc.stdout, proc.stderr


class CheckNames(unittest.TestCase):
    def test_good_folder_passes(self):
        status, out, err = run_check(os.path.join(FIXTURES, "good"))
        self.assertEqual(status, 0, out + err)
        self.assertEqual(out, "")
        self.assertIn("3 translation unit(s) through clang-tidy (0 from the cache, 0 could not", err)

    def test_cache_never_hides_a_change(self):
        with tempfile.TemporaryDirectory() as scratch:
            root, build = os.path.join(scratch, "good"), os.path.join(scratch, "build")
            shutil.copytree(os.path.join(FIXTURES, "good"), root)
            os.mkdir(build)
            self.assertEqual(run_check(root, build)[0], 0)
            status, out, err = run_check(root, build)
            self.assertEqual(status, 0, out + err)
            self.assertIn("(3 from the cache,", err)
            # A header's change reaches every translation unit that includes it.
            header = os.path.join(root, "audio", "VoiceRecorder.h")
            with open(header) as f:
                text = f.read()
            with open(header, "w") as f:
                f.write(text.replace("bool isReady() const;", "bool isReady() const;\n    void Reset() {}"))
            status, out, err = run_check(root, build)
            self.assertEqual(status, 1, out + err)
            self.assertIn("invalid case style for method 'Reset'", out)
            self.assertIn("(2 from the cache,", err)

    def test_every_fault_is_reported(self):
        status, out, err = run_check(os.path.join(FIXTURES, "bad"))
        self.assertEqual(status, 1, out + err)
        expected = [
            ("TCourseItem.h:4:", "type 'TCourseItem' has a kind prefix"),
            ("SpeechFrame.h:4:", "type 'SpeechFrame' has a kind prefix or suffix"),
            ("Naming.h:18:", "type 'fmeThemes' has a kind prefix"),
            ("Naming.h:18:", "invalid case style for class 'fmeThemes'"),
            ("AnalyserUnit.h:1:", "not named after its main class (Analyser)"),
            ("Naming.h:1:", "holds other classes besides its main class Naming (fmeThemes)"),
            ("AnalyserUnit.h:9:", "extern variable: extern Analyser* analyser"),
            ("Naming.cpp:6:", "extern variable: extern int g_count"),
            ("Naming.cpp:7:", "extern variable: extern void (*g_callback)(int)"),
            ("Naming.h:8:", "invalid case style for global constant 'MaxItems'"),
            ("Naming.h:10:", "enum value 'STOPPED' is in capitals"),
            ("Naming.h:10:", "invalid case style for scoped enum constant 'tsPaused'"),
            ("Naming.h:13:", "invalid case style for public member 'TotalScore'"),
            ("Naming.h:16:", "invalid case style for type alias 'row_list'"),
            ("Naming.h:22:", "invalid case style for class constant 'maxItems'"),
            ("Naming.h:23:", "invalid case style for method 'DoSomething'"),
            ("Naming.h:26:", "invalid case style for protected member 'Count'"),
            ("Naming.h:29:", "invalid case style for private member 'value_'"),
            ("Naming.h:32:", "invalid case style for function 'WriteStudentWave'"),
        ]
        lines = out.splitlines()
        for where, what in expected:
            self.assertTrue(any(l.startswith(where) and what in l for l in lines),
                            "%s %s not in:\n%s" % (where, what, out))
        # Each fault once, however many translation units include its header.
        self.assertEqual(len(lines), len(set(lines)), out)
        self.assertEqual(len(lines), len(expected), out)

    def test_a_unit_clang_cannot_parse_stops_the_check(self):
        status, out, err = run_check(os.path.join(FIXTURES, "broken"))
        self.assertEqual(status, 2, out + err)
        self.assertIn("Parse.cpp: clang-tidy could not check it", err)
        self.assertIn("[clang-diagnostic-error]", err)
        self.assertIn("1 could not be checked", err)

    def test_missing_database_cannot_run(self):
        proc = subprocess.run([sys.executable, SCRIPT, "--root", os.path.join(FIXTURES, "good"),
                               "--build", os.path.join(FIXTURES, "no-such-build")],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(proc.returncode, 2)
        self.assertIn("no compilation database", proc.stderr)


class SourceScan(unittest.TestCase):
    """The scanner behind the checks that need no compiler, on the cases a regex gets wrong."""

    def setUp(self):
        self.m = load_script()

    def types(self, code):
        return [(n, top) for n, _, top, _ in self.m.scan_types(self.m.blank_code(code))]

    def test_what_counts_as_a_type_definition(self):
        code = """
        namespace a { namespace b {
        template <class T> class QueryResult : public Base<T> { struct Row {}; };
        class Forward;
        enum class Mode : int { On };
        // class TInComment {};
        const char* s = "class TInString {";
        void f() { struct Local { int x; }; auto l = [] { return 1; }; }
        #define DECLARE(x) class x {}
        }}
        extern "C" { struct CRecord { int n; }; }
        using Alias = int;
        """
        self.assertEqual(self.types(code), [("a", True), ("b", True), ("QueryResult", True),
                                            ("Row", False), ("Mode", True), ("Local", False),
                                            ("CRecord", True), ("Alias", False)])

    def test_extern_declarations(self):
        code = """
        extern "C" int version(void);
        extern "C" { int other(void); }
        extern template class std::vector<int>;
        extern int counter;
        extern QString* userLog;
        extern int helper(int);
        extern void (*hook)(int);
        const char* text = "extern int notCode;";
        """
        found = [decl for _, decl in self.m.extern_variables(self.m.blank_code(code))]
        self.assertEqual(found, ["int counter", "QString* userLog", "void (*hook)(int)"])

    def test_header_names(self):
        cases = [
            ("VoiceRecorder", [("VoiceRecorder", "class"), ("StopReason", "enum class")], True),
            ("ItemListEntries", [("ItemListEntry", "class"), ("CaptionEntry", "class")], True),
            ("Destinations", [("Destination", "enum class"), ("DestinationArgs", "struct")], True),
            ("Records", [("Theme", "struct"), ("Speaker", "struct")], True),  # plain records
            ("SampleFiles", [], True),  # functions only
            ("SkinPictures", [("SkinColour", "enum class")], True),  # functions and an enum
            ("DatabaseSchema", [("DatabaseSchema", "namespace"), ("UpgradeStep", "struct")], True),
            ("CourseTestSupport", [("TestCourse", "class")], True),
            ("AnalyserUnit", [("Analyser", "class")], False),
            ("PracticeLists", [("ThemeProgress", "class"), ("SaveMode", "enum class")], False),
            ("SpeechPage", [("PracticeScreen", "class"), ("PracticeList", "struct")], False),
            ("Scores", [("ScoreSummary", "struct")], False),  # one record, another name
        ]
        for stem, types, fits in cases:
            found = [(name, 1, True, keyword) for name, keyword in types]
            self.assertEqual(self.m.header_problem(stem, found) is None, fits, stem)

    def test_one_main_class_per_header(self):
        cases = [
            # stem, classes, bases, fits
            ("TabStrip", ["TabStrip", "ThreeTabStrip"], {"ThreeTabStrip": ["TabStrip"]}, True),
            ("AudioCapture", ["AudioCaptureBase", "AudioCapture"],
             {"AudioCapture": ["AudioCaptureBase"]}, True),
            ("ComparisonTab", ["ComparisonTab", "PitchTab", "TimingTab"],
             {"PitchTab": ["ComparisonTab"], "TimingTab": ["ComparisonTab"]}, True),
            ("LogonScreen", ["UserIdentityForm", "LogonScreen"],
             {"UserIdentityForm": ["QFrame"], "LogonScreen": ["QFrame"]}, False),
            ("AnalysisClient", ["PhonemeScoreUploader", "AnalysisClient"], {}, False),
        ]
        for stem, classes, bases, fits in cases:
            found = [(name, 1, True, "class") for name in classes]
            self.assertEqual(self.m.header_problem(stem, found, bases) is None, fits, stem)
        code = self.m.blank_code("class Strip : public QFrame {\n};\n"
                                 "class [[nodiscard]] Three final : public ui::Strip, private Mixin {};")
        self.assertEqual(self.m.class_bases(code),
                         {"Strip": ["QFrame"], "Three": ["Strip", "Mixin"]})

    def test_enum_values(self):
        code = "enum class Mode : int { STOPPED, tsPaused = 2, Running = Flag(1, 2) };\n" \
               "enum Old {\n  A = 1 << 2,\n  B_C\n};"
        found = self.m.enum_constants(self.m.blank_code(code))
        self.assertEqual(found, [("STOPPED", 1), ("tsPaused", 1), ("Running", 1), ("A", 3),
                                 ("B_C", 4)])
        self.assertEqual([n for n, _ in found if self.m.ALL_CAPITALS.match(n)], ["STOPPED", "B_C"])

    def test_kind_prefixes(self):
        flagged = ["TCourseItem", "TfmeSpeech", "CItemList", "DDatabase", "RScores", "FSpeech",
                   "fmeThemes", "frmMain", "dtmUtilities", "cbAudioPlay", "SpeechFrame",
                   "PhonemeTableUnit", "ImagesDataModule", "EngineDLL"]
        plain = ["TabStrip", "CaptionEntry", "DatabaseTest", "RedrawLock", "FeedbackBlock",
                 "ThemeItem", "Course", "CSVReader", "Frames", "UnitRow", "FrameRate"]
        for name in flagged:
            self.assertTrue(self.m.KIND_PREFIX.search(name) or self.m.KIND_SUFFIX.search(name), name)
        for name in plain:
            self.assertFalse(self.m.KIND_PREFIX.search(name) or self.m.KIND_SUFFIX.search(name), name)


if __name__ == "__main__":
    unittest.main()
