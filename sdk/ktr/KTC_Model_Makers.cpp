// The model classes built so far, each bound to the rows of its class in the model dispatch
// table. A model class arrives with one line here, for example
//   RegisterModelMaker("CCameraS335MC", &KTCMakeModel<CCameraS335MC>);
// and its header among the includes; a row whose class is not listed opens with a general
// error.

#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/models/CCameraD492.h"
#include "sdk/ktr/models/CCameraS294.h"
#include "sdk/ktr/models/CCameraS334.h"
#include "sdk/ktr/models/CCameraS335.h"
#include "sdk/ktr/models/CCameraS485.h"
#include "sdk/ktr/models/CCameraS071.h"
#include "sdk/ktr/models/CCameraS128.h"
#include "sdk/ktr/models/CCameraS226.h"
#include "sdk/ktr/models/CCameraS185.h"
#include "sdk/ktr/models/CCameraS224.h"
#include "sdk/ktr/models/CCameraS174.h"
#include "sdk/ktr/models/CCameraS178.h"
#include "sdk/ktr/models/CCameraS2600.h"
#include "sdk/ktr/models/CCameraS269.h"
#include "sdk/ktr/models/CCameraS252.h"
#include "sdk/ktr/models/CCameraS297.h"
#include "sdk/ktr/models/CCameraS183MC_Pro.h"
#include "sdk/ktr/models/CCameraS2400.h"
#include "sdk/ktr/models/CCameraS271.h"
#include "sdk/ktr/models/CCameraS461.h"
#include "sdk/ktr/models/CCameraS533.h"
#include "sdk/ktr/models/CCameraS6200.h"

void RegisterBuiltModelMakers() {
  RegisterModelMaker("CCameraS335MC", &KTCMakeModel<CCameraS335MC>);
  RegisterModelMaker("CCameraS335MC_Pro", &KTCMakeModel<CCameraS335MC_Pro>);
  RegisterModelMaker("CCameraS294MC", &KTCMakeModel<CCameraS294MC>);
  RegisterModelMaker("CCameraS294MC_Pro", &KTCMakeModel<CCameraS294MC_Pro>);
  RegisterModelMaker("CCameraD492MM", &KTCMakeModel<CCameraD492MM>);
  RegisterModelMaker("CCameraD492MM_Pro", &KTCMakeModel<CCameraD492MM_Pro>);  // 0x294E and 0x492E
  RegisterModelMaker("CCameraS485MC", &KTCMakeModel<CCameraS485MC>);
  RegisterModelMaker("CCameraS485MC_Pro", &KTCMakeModel<CCameraS485MC_Pro>);
  RegisterModelMaker("CCameraS334MC", &KTCMakeModel<CCameraS334MC>);
  RegisterModelMaker("CCameraS334MC_Pro", &KTCMakeModel<CCameraS334MC_Pro>);
  RegisterModelMaker("CCameraS071MC", &KTCMakeModel<CCameraS071MC>);
  RegisterModelMaker("CCameraS071MC_Pro", &KTCMakeModel<CCameraS071MC_Pro>);
  RegisterModelMaker("CCameraS128MC_Pro", &KTCMakeModel<CCameraS128MC_Pro>);
  RegisterModelMaker("CCameraS226MC", &KTCMakeModel<CCameraS226MC>);
  RegisterModelMaker("CCameraS185MC", &KTCMakeModel<CCameraS185MC>);
  RegisterModelMaker("CCameraS185MC_C", &KTCMakeModel<CCameraS185MC_C>);
  RegisterModelMaker("CCameraS224MC", &KTCMakeModel<CCameraS224MC>);
  RegisterModelMaker("CCameraS224MC_C", &KTCMakeModel<CCameraS224MC_C>);
  RegisterModelMaker("CCameraS178MC", &KTCMakeModel<CCameraS178MC>);
  RegisterModelMaker("CCameraS178MC_C", &KTCMakeModel<CCameraS178MC_C>);
  RegisterModelMaker("CCameraS178MC_Pro", &KTCMakeModel<CCameraS178MC_Pro>);
  RegisterModelMaker("CCameraS178MM", &KTCMakeModel<CCameraS178MM>);
  RegisterModelMaker("CCameraS178MM_C", &KTCMakeModel<CCameraS178MM_C>);
  RegisterModelMaker("CCameraS178MM_Pro", &KTCMakeModel<CCameraS178MM_Pro>);
  RegisterModelMaker("CCameraS2600MM_Pro", &KTCMakeModel<CCameraS2600MM_Pro>);
  RegisterModelMaker("CCameraS2600MC_Pro", &KTCMakeModel<CCameraS2600MC_Pro>);
  RegisterModelMaker("CCameraS174MM", &KTCMakeModel<CCameraS174MM>);
  RegisterModelMaker("CCameraS174MM_Mini", &KTCMakeModel<CCameraS174MM_Mini>);
  RegisterModelMaker("CCameraS174MM_C", &KTCMakeModel<CCameraS174MM_C>);
  RegisterModelMaker("CCameraS174MM_Pro", &KTCMakeModel<CCameraS174MM_Pro>);
  RegisterModelMaker("CCameraS174MC_Pro", &KTCMakeModel<CCameraS174MC_Pro>);
  RegisterModelMaker("CCameraS269MC", &KTCMakeModel<CCameraS269MC>);
  RegisterModelMaker("CCameraS269MC_Pro", &KTCMakeModel<CCameraS269MC_Pro>);
  RegisterModelMaker("CCameraS252MC", &KTCMakeModel<CCameraS252MC>);
  RegisterModelMaker("CCameraS297MM_Mini", &KTCMakeModel<CCameraS297MM_Mini>);
  RegisterModelMaker("CCameraS6200MM_Pro", &KTCMakeModel<CCameraS6200MM_Pro>);
  RegisterModelMaker("CCameraS6200MC_Pro", &KTCMakeModel<CCameraS6200MC_Pro>);
  RegisterModelMaker("CCameraS461MM_Pro", &KTCMakeModel<CCameraS461MM_Pro>);
  RegisterModelMaker("CCameraS411MM_Pro", &KTCMakeModel<CCameraS411MM_Pro>);
  RegisterModelMaker("CCameraS533MM", &KTCMakeModel<CCameraS533MM>);
  RegisterModelMaker("CCameraS533MC", &KTCMakeModel<CCameraS533MC>);
  RegisterModelMaker("CCameraS533MC_Pro", &KTCMakeModel<CCameraS533MC_Pro>);
  RegisterModelMaker("CCameraS2400MC_Pro", &KTCMakeModel<CCameraS2400MC_Pro>);
  RegisterModelMaker("CCameraS271MC", &KTCMakeModel<CCameraS271MC>);
  RegisterModelMaker("CCameraS271MC_Pro", &KTCMakeModel<CCameraS271MC_Pro>);
  RegisterModelMaker("CCameraS183MC_Pro", &KTCMakeModel<CCameraS183MC_Pro>);
}
