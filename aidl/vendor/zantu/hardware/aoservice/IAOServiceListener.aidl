package vendor.zantu.hardware.aoservice;

import vendor.zantu.hardware.aoservice.PipelineHidlResult;

interface IAOServiceListener {
    void onError(int errcode);
    void onPipelineDone(in PipelineHidlResult result);
}
