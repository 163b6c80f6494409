// Design mode: when the host's ambient UserMode answers FALSE every property put does nothing at
// all; gets and the error members still work. (How the control asks its container: tests/shell.)
#include <functional>
#include <string>

#include "tests/model/model_control.h"
#include "tests/model/recording_log.h"

namespace jk::test {
namespace {

class DesignMode : public RecordingTest {};

// From now on the host answers the ambient user mode as a container in (or out of) design mode
// does; no question asked so far counts.
void InDesignMode(TestControl& c, bool design) {
  c.userMode = !design;
  c.userModeQueries = 0;
}

struct PutCase {
  const char* name;
  std::function<void(TestControl&)> put;
  std::function<bool(TestControl&)> tookEffect;
};

bool RootIsFive(TestControl& c) {
  return c.GetInt() == 5;
}

const PutCase kPuts[] = {
    {"Int", [](TestControl& c) { c.SetInt(5); }, RootIsFive},
    {"Int64", [](TestControl& c) { c.SetInt64(5); }, RootIsFive},
    {"Double", [](TestControl& c) { c.SetDouble(5); }, RootIsFive},
    {"String", [](TestControl& c) { c.SetString("5"); }, RootIsFive},
    {"Id", [](TestControl& c) { c.SetId(5); }, [](TestControl& c) { return c.GetId() == 5; }},
    {"Date", [](TestControl& c) { c.SetDate(5.0); }, [](TestControl& c) { return c.GetDate() == 5.0; }},
    {"RefInt", [](TestControl& c) { c.ref.SetInt(5); }, RootIsFive},
    {"RefInt64", [](TestControl& c) { c.ref.SetInt64(5); }, RootIsFive},
    {"RefDouble", [](TestControl& c) { c.ref.SetDouble(5); }, RootIsFive},
    {"RefString", [](TestControl& c) { c.ref.SetString("5"); }, RootIsFive},
    {"RefDate", [](TestControl& c) { c.ref.SetDate(5.0); },
     [](TestControl& c) { return c.GetDate() == 5.0; }},
    {"RefId", [](TestControl& c) { c.ref.SetId(5); }, [](TestControl& c) { return c.ref.GetId() == 5; }},
};

TEST_F(DesignMode, PutsChangeNothing) {
  for (const PutCase& p : kPuts) {
    SCOPED_TRACE(p.name);
    ControlOwner c;
    c->SetInt(1);
    const NodeHandle root = c->RootNode();
    c->SetLocalError("earlier");
    c->SetModifiedFlag(FALSE);
    InDesignMode(*c, true);
    jkrec_reset();

    p.put(*c);

    EXPECT_EQ(c->userModeQueries, 1);
    EXPECT_EQ(jkrec_call_count(), 0);
    EXPECT_EQ(c->RootNode(), root);
    EXPECT_EQ(c->ref.RefNode(), root);
    EXPECT_EQ(c->GetId(), 0);
    EXPECT_FALSE(c->IsModified());
    EXPECT_EQ(c->ErrorCode(), 22);
    EXPECT_STREQ(c->ErrorText(), "earlier");
    EXPECT_FALSE(p.tookEffect(*c));
    // Gets still work.
    EXPECT_EQ(c->GetInt(), 1);
    EXPECT_EQ(c->GetType(), NT_INT);
    c.Destroy();
  }
}

TEST_F(DesignMode, PutsWorkWhenTheHostRunsTheControl) {
  for (const PutCase& p : kPuts) {
    SCOPED_TRACE(p.name);
    ControlOwner c;
    c->SetInt(1);
    c->SetModifiedFlag(FALSE);
    InDesignMode(*c, false);
    p.put(*c);
    EXPECT_EQ(c->userModeQueries, 1);
    EXPECT_TRUE(c->IsModified());
    EXPECT_TRUE(p.tookEffect(*c));
    c.Destroy();
  }
}

TEST_F(DesignMode, TokenIsNotRedeemedAndStaysRedeemable) {
  ControlOwner giver;
  giver->SetInt(5);
  const std::int32_t token = giver->GetJkvar();
  ControlOwner c;
  c->SetInt(1);
  c->SetModifiedFlag(FALSE);
  InDesignMode(*c, true);
  jkrec_reset();
  c->SetJkvar(token);
  EXPECT_EQ(jkrec_call_count(), 0);
  EXPECT_FALSE(c->IsModified());
  EXPECT_EQ(c->GetInt(), 1);
  c.Destroy();

  ControlOwner later;
  later->SetJkvar(token);
  EXPECT_EQ(later->GetInt(), 5);
}

TEST_F(DesignMode, MethodsStillWork) {
  ControlOwner c;
  InDesignMode(*c, true);
  EXPECT_TRUE(c->CreateList());
  EXPECT_TRUE(c->AddListItem(-1));
  EXPECT_TRUE(c->AddChild(-1));
  EXPECT_TRUE(c->ref.SetRefPath("X=0"));
  EXPECT_TRUE(c->ref.CreateList());
  EXPECT_TRUE(c->ref.AddListItem(-1));
  EXPECT_EQ(c->ref.GetNItems(), 1);
  EXPECT_TRUE(c->ref.RefMoveUp());
  EXPECT_TRUE(c->RemoveMember(-1));
  EXPECT_TRUE(c->IsModified());  // CreateList and RefCreateList mark it
  c.Destroy();
}

}  // namespace
}  // namespace jk::test
