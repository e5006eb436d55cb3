{ The reference converter of form text, against which bpres is measured
  and compared: Free Pascal's own
  conversion of a form stream to text and back, between memory streams,
  with the same file in and out as bpres has.

    reference_converter decompile|compile IN OUT }
program reference_converter;

{$mode objfpc}{$H+}

uses
  Classes, SysUtils;

var
  Input, Output: TMemoryStream;
begin
  if (ParamCount <> 3) or ((ParamStr(1) <> 'decompile') and (ParamStr(1) <> 'compile')) then
  begin
    WriteLn(StdErr, 'usage: reference_converter decompile|compile IN OUT');
    Halt(2);
  end;
  Input := TMemoryStream.Create;
  Output := TMemoryStream.Create;
  try
    Input.LoadFromFile(ParamStr(2));
    if ParamStr(1) = 'decompile' then
      ObjectBinaryToText(Input, Output)
    else
      ObjectTextToBinary(Input, Output);
    Output.SaveToFile(ParamStr(3));
  finally
    Output.Free;
    Input.Free;
  end;
end.
