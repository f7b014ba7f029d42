// The model classes built so far, each bound to the rows of its class in the model dispatch
// table. A model class arrives with one line here, for example
//   RegisterModelMaker("CCameraS335MC", &KTCMakeModel<CCameraS335MC>);
// and its header among the includes; a row whose class is not listed opens with a general
// error.

#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraS335.h"

void RegisterBuiltModelMakers() {
  RegisterModelMaker("CCameraS335MC", &KTCMakeModel<CCameraS335MC>);
  RegisterModelMaker("CCameraS335MC_Pro", &KTCMakeModel<CCameraS335MC_Pro>);
}
