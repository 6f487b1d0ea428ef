// Whole sessions, as a user drives the program with piped input: every byte
// written and the exit status. Each case runs twice, once through the built
// program and once in this process through its main loop; only the second
// where the tests cannot start processes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/cases.h"
#include "support/counted_memory.h"
#include "support/files.h"
#if ESE1_TESTS_START_PROCESSES
#include "support/run_program.h"
#endif
#include "ese1/menu.h"
#include "support/screens.h"
#include "support/scripted_console.h"

namespace {

using namespace screens;

// The name comes first in a row and becomes the Named base through its implicit constructor; then
// come the bytes typed, the exact bytes expected on the screen, and the exit status. Both tests
// share each row.
struct SessionCase : cases::Named {
    std::string script;
    std::string screen;
    int status;
};

// clang-format off
const Ticket mario = {"Mario Rossi", "mario rossi", "100", "20.5", "120.5", "FCO", "fco", "LIN", "lin",
                      {"1", "2", "2027", "9", "5"}, {"10", "2", "2027", "18", "30"}};
// The total, 999999 + 1 = 1000000, needs seven digits, so six significant digits show it as 1e+06.
// Month 13 and hour 99 are expected to be taken and listed as typed.
const Ticket anna = {"D'Angelo Anna", "d'angelo anna", "999999", "1", "1e+06", "mxp", "mxp", "JFK", "jfk",
                     {"31", "12", "2026", "23", "59"}, {"1", "13", "0", "99", "0"}};
// 100 + 0.0001 shows as 100 in six significant digits. The dates hold zero, negative numbers and
// 2147483646, one below the 2147483647 that RefusalsRepeatOnlyTheirEntry expects to be refused.
const Ticket ugo = {"UGO", "ugo", "100", "0.0001", "100", "a", "a", "B'", "b'",
                    {"-5", "0", "-999999999", "0", "0"}, {"2147483646", "1", "1", "1", "1"}};

// 999999.5 lies halfway between 999999 and 1000000, the nearest values of six significant digits,
// and is expected to round up to 1e+06.
const Ticket half = {"Zeta", "zeta", "999999", "0.5", "1e+06", "X", "x", "Y", "y",
                     {"1", "1", "1", "1", "1"}, {"1", "1", "1", "1", "1"}};
// clang-format on

// The screens of entering t at the menu, up to the key after the confirmation.
std::string entered(const Ticket& t) { return title + dialogue(t) + mainScreen; }

// The order of the pointers is the order of the blocks on the screen, so callers name the newest
// ticket first.
std::string listed(std::initializer_list<const Ticket*> tickets)
{
    // The keys between blocks leave no trace in the screen, but a script must hold them: three
    // tickets take three keys, then one more for the pause.
    std::string s = title + title;
    for (const Ticket* t : tickets) s += block(*t);
    // The newline and the menu follow the key at the pause, so a session whose input ends sooner
    // cannot use this: DisplayWaitsForAKeyPerBlock builds its screen from the parts.
    return s + pausePrompt + "\n" + mainScreen;
}

const std::string emptyListed = title + title + emptyNotice + pausePrompt + "\n" + mainScreen;

// clang-format off
const SessionCase sessionCases[] = {
    {"ExitAtOnce", "e", mainScreen, 0},
    {"CapitalEExits", "E", mainScreen, 0},
    {"RemoveFromEmptyList", "dxe", mainScreen + alreadyEmpty + mainScreen, 0},
    {"ShowEmptyList", "vxe", mainScreen + emptyListed, 0},
    {"CapitalLettersChooseToo", "VxDxe", mainScreen + emptyListed + alreadyEmpty + mainScreen, 0},
    {"CapitalAAdds", "A" + typed(mario) + "e", mainScreen + entered(mario), 0},
    {"OtherKeysRedrawWithoutMessage",
     "7\r\x1b\x1b[A\xc3\xa8qs" "n e",
     mainScreen + mainScreen + mainScreen + mainScreen + mainScreen + mainScreen + mainScreen +
         mainScreen + mainScreen + mainScreen,
     0},
    {"EndOfInputAtMenuIsLeaving", "", mainScreen, 0},
    {"EndOfInputAtRemovalKey", "d", mainScreen + alreadyEmpty, 1},
    {"EndOfInputAtPause", "v", mainScreen + title + title + emptyNotice + pausePrompt, 1},
    {"CrlfScript", "d\r\nv\r\n\r\ne\r\n",
     mainScreen + alreadyEmpty + mainScreen + emptyListed + mainScreen, 0},
    {"ThreeTicketsListedNewestFirst",
     "a" + typed(mario) + "a" + typed(anna) + "a" + typed(ugo) + "v   xe",
     mainScreen + entered(mario) + entered(anna) + entered(ugo) + listed({&ugo, &anna, &mario}), 0},
    {"RemoveNewestThenList",
     "a" + typed(mario) + "a" + typed(anna) + "dxv  e",
     mainScreen + entered(mario) + entered(anna) + removed + mainScreen + listed({&mario}), 0},
    {"RemoveDownToEmpty",
     "a" + typed(mario) + "a" + typed(anna) + "dxdxdxvxe",
     mainScreen + entered(mario) + entered(anna) + removed + mainScreen + removed + mainScreen +
         alreadyEmpty + mainScreen + emptyListed,
     0},
    {"TotalOfSixNinesAndAHalfIsAMillion", "a" + typed(half) + "v  e",
     mainScreen + entered(half) + listed({&half}), 0},
    {"LeaveWithTicketsInTheList", "a" + typed(mario) + "a" + typed(anna) + "e",
     mainScreen + entered(mario) + entered(anna), 0},
    {"DisplayWaitsForAKeyPerBlock",
     "a" + typed(mario) + "a" + typed(anna) + "v ",
     mainScreen + entered(mario) + entered(anna) + title + title + block(anna) + block(mario), 1},
    {"CrlfTicket",
     "aMario Rossi\r\n100\r\n20.5\r\nFCO\r\n1\r\n2\r\n2027\r\n9\r\n5\r\nLIN\r\n10\r\n2\r\n2027\r\n18\r\n"
     "30\r\n\r\nv\r\n\r\ne\r\n",
     mainScreen + entered(mario) + listed({&mario}), 0},
    {"RefusalsRepeatOnlyTheirEntry",
     "aLuigi2\nMario Rossi\n0\r100\r20.5\rROMA\nFCO\n1\r2\r2027\r9\r5\rLIN\n10\r2\r2027\r2147483647\r18\r30\r v xe",
     mainScreen + title + "Inserisci il nome del passeggero : " + characterRefused +
         "\ncosto biglietto\nprezzo : 0" + floatRefused + "\n100\ntasse : 20.5\nprezzo totale : 120.5" +
         "\n\nareoporto di partenza (max 3 caratteri) : " + lengthRefused + "\n\ndata partenza\n" +
         times(mario.outbound) + "\naeroporto di arrivo (max 3 caratteri) : \n\ndata ritorno\n" +
         "giorno : 10\nmese : 2\nanno : 2027\nora : 2147483647" + intRefused + "\n18\nminuti : 30\n" +
         "\n\ndati inseriti!!" + mainScreen + listed({&mario}),
     0},
    {"EndOfInputInTheDialogue", "aMario Rossi\n100\r20",
     mainScreen + title + "Inserisci il nome del passeggero : \ncosto biglietto\nprezzo : 100\ntasse : 20", 1},
    {"EndOfInputAtTheConfirmation", "a" + typed(mario).substr(0, typed(mario).size() - 1),
     mainScreen + title + dialogue(mario), 1},
};
// clang-format on

class SessionTest : public ::testing::TestWithParam<SessionCase> {};

#if ESE1_TESTS_START_PROCESSES
TEST_P(SessionTest, BuiltProgramWritesTheScreens)
{
    const ProgramRun run = runProgram(ESE1_PROGRAM, GetParam().script);
    EXPECT_EQ(run.output, GetParam().screen);
    // 0 is for leaving with e or by the end of input at the menu, 1 for input that ends while a
    // key or a field is awaited: the script d stops at the key after the removal message.
    EXPECT_EQ(run.status, GetParam().status);
}
#endif

// In this process the records are counted: whatever the session leaves in
// the list is released when the loop ends.
TEST_P(SessionTest, MainLoopWritesTheScreens)
{
    // Made before the loop, which takes its input from here, and still alive after it, when the
    // output is read.
    ScriptedConsole scripted(GetParam().script);
    // Clears what earlier tests in this process counted, so that the comparison at the end
    // concerns this session alone.
    counted::startCounting();
    const int status = cicloPrincipale();
    EXPECT_EQ(scripted.output(), GetParam().screen);
    EXPECT_EQ(status, GetParam().status);
    // Both counts are 0 in a session without tickets. LeaveWithTicketsInTheList is the telling
    // case: no removal has released its two tickets before the loop ends.
    EXPECT_EQ(counted::counts().releases, counted::counts().creations);
}

// The tests get names such as Sessions/SessionTest.MainLoopWritesTheScreens/ExitAtOnce, so a row's
// name must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sessions, SessionTest, ::testing::ValuesIn(sessionCases), cases::byName);

#if ESE1_TESTS_START_PROCESSES
// clang-format off
const Ticket bianchi = {"Anna Bianchi", "anna bianchi", "250", "40", "290", "MXP", "mxp", "JFK", "jfk",
                        {"3", "3", "2027", "7", "45"}, {"20", "3", "2027", "16", "0"}};
// clang-format on

// The example that README.md runs and docs/scripted-session.md shows: a
// plain text file, one line per field.
TEST(Session, ReadmeExampleAddsTwoTicketsAndListsThem)
{
    const std::optional<std::string> script = readFile(ESE1_EXAMPLES "/two-tickets.txt");
    // ASSERT ends the test here when the file cannot be read; going on would dereference an empty
    // optional.
    ASSERT_TRUE(script.has_value());
    const ProgramRun run = runProgram(ESE1_PROGRAM, *script);
    // The file must enter the values of mario first and then those of bianchi; the listing shows
    // them the other way round.
    EXPECT_EQ(run.output, mainScreen + entered(mario) + entered(bianchi) + listed({&bianchi, &mario}));
    EXPECT_EQ(run.status, 0);
}

// With the output refused there is no screen to compare, so the status alone must tell of the
// failure.
TEST(Session, RefusedOutputIsNotSuccess) { EXPECT_EQ(runProgramWithRefusedOutput(ESE1_PROGRAM), 1); }
#endif

}  // namespace
